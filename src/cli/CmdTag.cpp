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
constexpr const char* kTagUsage = "tag FILE [--artist A] [--title T] [--album A] [--year Y] "
                                  "[--comment C] [--track N] [--genre N]";
constexpr int kMaxTrack = 255;

} // namespace

// Shows the tag text the main window would show for FILE; with options, sets those fields
// of the file's ID3v1 tag (MP3 and AAC files, as the tag editor allows) and writes it.
int CmdTag(const CliArgs& args)
{
    static const std::vector<std::string> kOptions = {"--artist",  "--title", "--album", "--year",
                                                      "--comment", "--track", "--genre"};
    const auto pos = Positionals(args, kOptions);
    if (pos.size() != 1 || args.size() % 2 == 0) return UsageError(kTagUsage);
    // Numbers are checked before the file is looked at, so a bad one changes nothing.
    int track = -1, genre = -1;
    if (!NumberOption(args, "--track", 0, kMaxTrack, track, kTagUsage)) return 2;
    if (auto v = OptionValue(args, "--genre"))
    {
        // A number names the genre; anything else is a part of a genre name.
        const bool numeric =
            !v->empty() && v->find_first_not_of("+-0123456789") == std::string::npos;
        genre = numeric ? ParseNumber<int>(*v, 0, CId3Tag::kGenreCount - 1).value_or(-1)
                        : CId3Tag::FindGenre(*v);
        if (genre < 0)
        {
            std::fprintf(
                stderr,
                "tag: --genre takes a genre number from 0 to %d or a part of a genre name\n",
                CId3Tag::kGenreCount - 1);
            return UsageError(kTagUsage);
        }
    }
    const std::string& path = pos[0];
    bool edit = false;
    for (const auto& o : kOptions)
        edit = edit || OptionValue(args, o).has_value();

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
        std::printf("%s\n", TagPanelForTerminal(LoadFileTag(path, &file), "\n").c_str());
        return 0;
    }

    if (rc != 0 || (mode != MODE_MP3_READ && mode != MODE_AAC_READ))
    {
        std::fprintf(stderr, "tag: tags are written into MP3 and AAC files only (open result %d)\n",
                     rc);
        if (rc != 0) std::fprintf(stderr, "tag: %s\n", OpenFailureReason(path, rc).c_str());
        return 1;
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
        std::fprintf(stderr, "tag: cannot write the tag into %s\n",
                     EscapeForTerminal(path).c_str());
        return 1;
    }
    std::printf("%s\n", TagPanelForTerminal(tag, "\n").c_str());
    return 0;
}
