#pragma once
#include <string>

// A work file of our own in the temporary folder: created exclusively under a unique name
// (so no other file is ever overwritten) and removed when this object goes.
class CTempWorkFile
{
public:
    // prefix and suffix frame the unique part, e.g. "tessaro-reverse-" and ".wav".
    CTempWorkFile(const std::string& prefix, const std::string& suffix);
    ~CTempWorkFile();
    CTempWorkFile(const CTempWorkFile&) = delete;
    CTempWorkFile& operator=(const CTempWorkFile&) = delete;

    // False when no file could be created.
    bool IsValid() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
