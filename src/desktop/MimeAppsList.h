#pragma once
#include <optional>
#include <string>
#include <vector>

// A mimeapps.list file edited in place: the keys we set or remove change, every other line
// (comments, other sections, other types) stays exactly as it was.
class CMimeAppsList
{
public:
    // Reads the file; a missing file is an empty list. False when it exists but cannot be read.
    bool Load(const std::string& path);
    // Writes the file atomically; when nothing is left in it, a file that had not existed
    // is not created and an existing one is removed only if we emptied it.
    bool Save(const std::string& path) const;

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes the key; a section left without any line is removed with its header.
    void Remove(const std::string& section, const std::string& key);

    std::string Text() const;

private:
    // [first, last) line range of the section's body, header at first - 1; nullopt when absent.
    std::optional<std::pair<size_t, size_t>> FindSection(const std::string& section) const;
    std::optional<size_t> FindKey(const std::string& section, const std::string& key) const;

    std::vector<std::string> lines_;
    bool existed_ = false;
    bool finalNewline_ = true;
};
