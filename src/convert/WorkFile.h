#pragma once
#include <string>

// A uniquely named work file in the temporary folder: created exclusively (mode 0600) so
// that nobody can plant or race it, and removed when the object goes, on every path out.
class CWorkFile
{
public:
    // suffix is kept at the end of the name (".wav" lets CAudioFile recognise the type).
    explicit CWorkFile(const std::string& suffix = ".wav");
    ~CWorkFile() { Remove(); }
    CWorkFile(const CWorkFile&) = delete;
    CWorkFile& operator=(const CWorkFile&) = delete;

    // False when no file could be created; Path() is then empty.
    bool IsValid() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    void Remove();

private:
    std::string path_;
};
