/*
 * Edits a mimeapps.list as a list of raw lines. Load splits the file and remembers whether its
 * last line ended in a newline, and Text joins the lines back the same way. Get, Set and Remove
 * find a section's body and then a key inside it through FindSection and FindKey, and they change
 * only the line they touch. Save writes the result atomically, or deletes the file when only blank
 * lines remain.
 */
#include "desktop/MimeAppsList.h"

#include "desktop/TextFile.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace
{
// Carriage returns are trimmed as well, so headers and keys in a file with CRLF endings still
// match.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool IsHeader(const std::string& line)
{
    const std::string t = Trim(line);
    // Any trimmed line in brackets, such as "[Added Associations]", ends the body of the section
    // before it.
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The key of a "key=value" line (blank for comments and other lines).
std::string KeyOf(const std::string& line)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') return {};
    const auto eq = t.find('=');
    if (eq == std::string::npos) return {};
    return Trim(t.substr(0, eq));
}
} // namespace

bool CMimeAppsList::Load(const std::string& path)
{
    lines_.clear();
    finalNewline_ = true;
    std::error_code ec;
    // A missing file is a success with no lines; an error while checking also counts as missing.
    existed_ = std::filesystem::exists(path, ec);
    if (!existed_) return true;
    const auto text = ReadTextFile(path);
    if (!text) return false;
    // "a\nb" gives {"a", "b"} with finalNewline_ false; "a\nb\n" gives the same lines with it
    // true; an empty file gives no lines.
    size_t start = 0;
    while (start < text->size())
    {
        const auto nl = text->find('\n', start);
        if (nl == std::string::npos)
        {
            lines_.push_back(text->substr(start));
            finalNewline_ = false;
            break;
        }
        lines_.push_back(text->substr(start, nl - start));
        start = nl + 1;
    }
    return true;
}

std::string CMimeAppsList::Text() const
{
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i)
    {
        text += lines_[i];
        // Every line but the last gets a newline, and the last gets one only if it had one, so an
        // unedited file comes back byte for byte.
        if (i + 1 < lines_.size() || finalNewline_) text += '\n';
    }
    return text;
}

bool CMimeAppsList::Save(const std::string& path) const
{
    // No lines at all also counts as empty.
    const bool empty = std::all_of(lines_.begin(), lines_.end(),
                                   [](const std::string& l) { return Trim(l).empty(); });
    if (empty)
    {
        // Nothing of ours or anyone's is left: no file, as before we came.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return true;
        return std::filesystem::remove(path, ec);
    }
    return WriteTextFileAtomically(path, Text());
}

std::optional<std::pair<size_t, size_t>>
CMimeAppsList::FindSection(const std::string& section) const
{
    const std::string header = "[" + section + "]";
    for (size_t i = 0; i < lines_.size(); ++i)
    {
        // Headers are matched exactly after trimming, so section names are case-sensitive.
        if (Trim(lines_[i]) != header) continue;
        size_t end = i + 1;
        while (end < lines_.size() && !IsHeader(lines_[end]))
            ++end;
        // For {"[A]", "x=1", "", "[B]"} and section "A", the body is (1, 3).
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<size_t> CMimeAppsList::FindKey(const std::string& section,
                                             const std::string& key) const
{
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (size_t i = range->first; i < range->second; ++i)
        if (KeyOf(lines_[i]) == key) return i;
    return std::nullopt;
}

std::optional<std::string> CMimeAppsList::Get(const std::string& section,
                                              const std::string& key) const
{
    const auto at = FindKey(section, key);
    if (!at) return std::nullopt;
    const std::string& line = lines_[*at];
    // The value is everything after the first '=', trimmed: "audio/x-wav = a.desktop;" gives
    // "a.desktop;".
    return Trim(line.substr(line.find('=') + 1));
}

void CMimeAppsList::Set(const std::string& section, const std::string& key,
                        const std::string& value)
{
    const std::string line = key + "=" + value;
    // Only the first matching line is replaced, and it keeps its place.
    if (const auto at = FindKey(section, key))
    {
        lines_[*at] = line;
        return;
    }
    if (const auto range = FindSection(section))
    {
        // After the section's last key, before the blank lines that separate it from the next.
        size_t insert = range->second;
        // For the body "x=1", "" before "[B]", the insert point moves back from 3 to 2, so the new
        // key goes in directly after "x=1".
        while (insert > range->first && Trim(lines_[insert - 1]).empty())
            --insert;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), line);
        return;
    }
    // A missing section is appended at the end; setting the flag makes the new key line end in a
    // newline.
    finalNewline_ = true;
    lines_.push_back("[" + section + "]");
    lines_.push_back(line);
}

void CMimeAppsList::Remove(const std::string& section, const std::string& key)
{
    const auto at = FindKey(section, key);
    if (!at) return;
    // Only the first line with this key is removed.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
    const auto range = FindSection(section);
    if (!range) return;
    // The header is dropped only when every body line left is blank; its index is range->first -
    // 1.
    for (size_t i = range->first; i < range->second; ++i)
        if (!Trim(lines_[i]).empty()) return;
    // An empty section is one we added: take the header away too (its blank lines stay with
    // whatever followed them).
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->first - 1));
}
