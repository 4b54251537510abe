/*
 * Makes a uniquely named directory under the system temporary directory with mkdtemp, and removes
 * it with all its contents on destruction.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder in the temporary directory, removed with everything in it.
class CTempDir
{
public:
    CTempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaro-test-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        // If mkdtemp fails, path_ keeps the pattern text and no directory exists.
        path_ = made ? made : pattern;
    }
    ~CTempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
