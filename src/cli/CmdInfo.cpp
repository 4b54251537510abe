/*
 * Opens one audio file for reading and prints its mode, format description and text, length, bit
 * rate and tag, one field per line on standard output. A file that will not open gets its result
 * code on standard output and its reason on standard error, with exit 1; any argument count but
 * one exits 2.
 */
#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "core/TerminalText.h"
#include "files/AudioFile.h"
#include "files/AudioFormat.h"
#include "files/Id3Tag.h"

#include <cmath>
#include <cstdio>

int CmdInfo(const CliArgs& args)
{
    if (args.size() != 1)
    {
        std::fprintf(stderr, "usage: tessaro-cli info FILE\n");
        return 2;
    }
    CAudioFile file;
    int rc = file.Open(args[0], MODE_WAVE_READ);
    if (rc != 0)
    {
        std::printf("Open failed: %d\n", rc);
        std::fprintf(stderr, "info: %s\n", OpenFailureReason(args[0], rc).c_str());
        return 1;
    }
    CAudioFormat format = FormatOfOpenFile(file);
    std::printf("Mode: %d\n", file.GetMode());
    std::printf("Format: %s\n", format.GetDescription().c_str());
    std::printf("Text: %s\n", format.GetText().c_str());
    std::printf("Length: %u frames, %u s\n", file.GetLength(), file.GetDurationSeconds());
    std::printf("BitRate: %u\n", file.GetBitRate());
    // The main window's tag panel, its line breaks shown as " | " to keep one line.
    std::printf("Tag: %s\n", TagPanelForTerminal(LoadFileTag(args[0], &file), " | ").c_str());
    file.Close();
    return 0;
}
