#pragma once
#include "core/OwnedTempFile.h"

#include <string>

// A uniquely named work file in the temporary folder: created exclusively (mode 0600) so
// that nobody can plant or race it, and removed when the object goes, on every path out.
// Its name carries the owner's process id ("tessaro-work-<pid>-XXXXXX.wav"), so that one
// left by a killed run is removed by the next (RemoveStale).
class CWorkFile
{
public:
    static constexpr const char* kMarker = "tessaro-work-";

    // suffix is kept at the end of the name (".wav" lets CAudioFile recognise the type).
    explicit CWorkFile(const std::string& suffix = ".wav");
    CWorkFile(const CWorkFile&) = delete;
    CWorkFile& operator=(const CWorkFile&) = delete;

    // False when no file could be created; Path() is then empty.
    bool IsValid() const { return file_.IsValid(); }
    const std::string& Path() const { return file_.Path(); }
    void Remove() { file_.Remove(); }

    // The folder work files go to.
    static std::string Folder();
    // Removes work files whose owner process has ended; returns how many.
    static int RemoveStale();

private:
    COwnedTempFile file_;
};
