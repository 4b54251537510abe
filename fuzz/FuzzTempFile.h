#pragma once
// Files the fuzz targets hand to the readers: one private folder per process in the temporary
// folder, emptied after every input and removed when the process ends, so that long runs
// leave nothing behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class CFuzzFolder
{
public:
    static const std::string& Path()
    {
        static const CFuzzFolder folder;
        return folder.path_;
    }
    // Removes everything an input left in the folder.
    static void Empty()
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Path(), ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    CFuzzFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaro-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made) std::abort();
        path_ = made;
    }
    ~CFuzzFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string path_;
};

// The bytes saved as a file of the given name in the fuzz folder; the folder is emptied when
// the object goes.
class CFuzzInputFile
{
public:
    CFuzzInputFile(const uint8_t* data, size_t size, const std::string& name)
        : path_(CFuzzFolder::Path() + "/" + name)
    {
        if (FILE* f = std::fopen(path_.c_str(), "wb"))
        {
            if (size > 0) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~CFuzzInputFile() { CFuzzFolder::Empty(); }
    CFuzzInputFile(const CFuzzInputFile&) = delete;
    CFuzzInputFile& operator=(const CFuzzInputFile&) = delete;
    const std::string& Path() const { return path_; }
    std::string Sibling(const std::string& name) const { return CFuzzFolder::Path() + "/" + name; }

private:
    std::string path_;
};
