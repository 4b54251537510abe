#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "core/FileHandle.h"
#include "core/RegularFile.h"
#include "core/TerminalText.h"
#include "files/AudioFile.h"
#include "files/Id3Tag.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
constexpr const char* kTagUsage =
    "usage: tessaro-cli tag FILE [--artist A] [--title T] [--album A] [--year Y] [--comment C] "
    "[--track N] [--genre N]\n";
constexpr int kMaxTrack = 255;

// The panel's "\r\n" line ends as a terminal wants them; the fields are the file's own text,
// so each line is escaped.
std::string TerminalLines(const std::string& text)
{
    std::string out, line;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] != '\n')
        {
            line += text[i];
            continue;
        }
        out += EscapeForTerminal(line) + "\n";
        line.clear();
    }
    return out + EscapeForTerminal(line);
}

// A whole decimal number in [0, maximum], or -1.
int ParseNumber(const std::string& s, int maximum)
{
    if (s.empty() || s.size() > 6) return -1;
    int n = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n <= maximum ? n : -1;
}
} // namespace

// Shows the tag text the main window would show for FILE; with options, sets those fields
// of the file's ID3v1 tag (MP3 and AAC files, as the tag editor allows) and writes it.
int CmdTag(const CliArgs& args)
{
    static const std::vector<std::string> kOptions = {"--artist", "--title",  "--album", "--year",
                                                      "--comment", "--track", "--genre"};
    const auto pos = Positionals(args, kOptions);
    if (pos.size() != 1 || args.size() % 2 == 0)
    {
        std::fprintf(stderr, "%s", kTagUsage);
        return 2;
    }
    const std::string& path = pos[0];
    bool edit = false;
    for (const auto& o : kOptions) edit = edit || OptionValue(args, o).has_value();

    CAudioFile file;
    const int rc = file.Open(path, MODE_WAVE_READ);
    const int mode = file.GetMode();
    file.Close();

    CId3Tag tag;
    if (!edit)
    {
        if (CFileHandle check(OpenRegularFile(path, O_RDONLY)); !check.IsOpen())
        {
            std::fprintf(stderr, "tag: %s\n", OpenFailureReason(path, rc).c_str());
            return 1;
        }
        std::printf("%s\n", TerminalLines(LoadTagPanel(path, mode == MODE_MP4_READ ? &file : nullptr, tag)).c_str());
        return 0;
    }

    if (rc != 0 || (mode != MODE_MP3_READ && mode != MODE_AAC_READ))
    {
        std::fprintf(stderr, "tag: tags are written into MP3 and AAC files only (open result %d)\n", rc);
        if (rc != 0) std::fprintf(stderr, "tag: %s\n", OpenFailureReason(path, rc).c_str());
        return 1;
    }
    int track = -1, genre = -1;
    if (auto v = OptionValue(args, "--track"); v && (track = ParseNumber(*v, kMaxTrack)) < 0)
    {
        std::fprintf(stderr, "tag: --track takes a number from 0 to %d\n", kMaxTrack);
        return 2;
    }
    if (auto v = OptionValue(args, "--genre"))
    {
        genre = ParseNumber(*v, CId3Tag::kGenreCount - 1);
        if (genre < 0) genre = CId3Tag::FindGenre(*v);
        if (genre < 0)
        {
            std::fprintf(stderr, "tag: --genre takes a genre number or a part of a genre name\n");
            return 2;
        }
    }

    tag.Clear();
    tag.ReadId3v1(path);
    if (auto v = OptionValue(args, "--artist")) tag.SetArtist(*v);
    if (auto v = OptionValue(args, "--title")) tag.SetTitle(*v);
    if (auto v = OptionValue(args, "--album")) tag.SetAlbum(*v);
    if (auto v = OptionValue(args, "--year")) tag.SetYear(*v);
    if (auto v = OptionValue(args, "--comment")) tag.SetComment(*v);
    if (track >= 0) tag.SetTrack(track);
    if (genre >= 0) tag.SetGenre(genre);
    if (tag.WriteId3v1(path) != 0)
    {
        std::fprintf(stderr, "tag: cannot write the tag into %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", TerminalLines(TagPanelText(tag)).c_str());
    return 0;
}
