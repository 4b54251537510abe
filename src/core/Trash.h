#pragma once
#include <string>

// The desktop's trash, in the freedesktop.org trash layout: a file moved
// here lands in <trash>/files/<name> with <trash>/info/<name>.trashinfo beside it (its
// original path and the time of deletion), so a file manager can show and restore it. Names
// are made unique by reserving the info file exclusively. Any thread; blocks on file I/O.
class CTrash
{
public:
    // $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
    static std::string HomeTrashFolder();

    explicit CTrash(std::string folder = HomeTrashFolder());

    // Moves the file at path into the trash (across file systems by copying, then removing
    // the original). Returns "" and the name it got in files/, or an error text with the file
    // left where it was.
    std::string Move(const std::string& path, std::string* trashedName = nullptr) const;
    // Puts a file that Move trashed back at path (when nothing has taken its place) and
    // forgets its info file; false when it could not.
    bool Restore(const std::string& trashedName, const std::string& path) const;

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};
