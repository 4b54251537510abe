#pragma once
#include "core/FileHandle.h"
#include "core/OwnedTempFile.h"

#include <memory>
#include <string>

// An output file that never exists half-written under its own name. The tool writes into a
// temporary file beside the target (".<name>.tessaro-part-<pid>-XXXXXX<ext>", so same file
// system and extension) and Commit renames it over the target once it is complete. Until
// then the target is either absent or its old self; a failure, a cancel or a destroyed
// object removes the temporary file. In-place tools start from a copy of the target.
class CSafeOutput
{
public:
    static constexpr const char* kMarker = ".tessaro-part-";

    // Prepares the temporary file. A symbolic link as target is followed, so the link stays;
    // a target that exists but is no regular file (a device, a pipe, a folder) is refused,
    // and so is one that another file object holds: an existing target stays locked against
    // other openers until the object goes, as a file being written in place would be.
    explicit CSafeOutput(const std::string& target);
    ~CSafeOutput();
    CSafeOutput(const CSafeOutput&) = delete;
    CSafeOutput& operator=(const CSafeOutput&) = delete;

    bool IsValid() const { return temp_ && temp_->IsValid(); }
    // Where the tool writes.
    const std::string& Path() const;
    // The final name (the link's destination when the target was a link).
    const std::string& Target() const { return target_; }

    // Fills the temporary file with the target's current contents, for tools that change a
    // file in place. False when the target cannot be read or the copy cannot be written.
    bool CopyFromTarget();
    // Puts the finished file in place: flushes it to disk, gives it the target's permissions
    // (or the usual ones for a new file) and renames it over the target. False when any of
    // this fails: the temporary file is then removed and the target left as it was.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

    // Removes what killed runs left beside target (temporary files of ended processes).
    static int RemoveStaleBeside(const std::string& target);

private:
    std::string target_;
    std::string empty_;
    std::unique_ptr<COwnedTempFile> temp_;
    CFileHandle targetLock_;
};
