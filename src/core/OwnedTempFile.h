#pragma once
#include <string>

// A temporary file whose name says which process owns it: prefix, marker, the owner's
// process id, six random characters, suffix ("tessaro-work-4711-a8Xk2Q.wav"). It is created
// exclusively with mode 0600, removed when the object goes (unless released), and removed
// by the second Ctrl-C. Files left by a process that was killed are found by their marker
// and removed by the next run once their owner no longer exists.
class COwnedTempFile
{
public:
    COwnedTempFile(const std::string& folder, const std::string& prefix, const std::string& marker,
                   const std::string& suffix);
    ~COwnedTempFile() { Remove(); }
    COwnedTempFile(const COwnedTempFile&) = delete;
    COwnedTempFile& operator=(const COwnedTempFile&) = delete;

    // False when no file could be created; Path() is then empty.
    bool IsValid() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Deletes the file.
    void Remove();
    // The file has been renamed to its final name: forget it without deleting anything.
    void Release();

    // Removes the files in folder whose name carries marker and whose owner process has
    // ended; only regular files of this user are touched. Returns how many were removed.
    static int RemoveStale(const std::string& folder, const std::string& marker);
    // The owner's process id in a name made by this class, or 0 when it is not such a name.
    static long OwnerOf(const std::string& fileName, const std::string& marker);

private:
    std::string path_;
    int slot_ = -1;
};
