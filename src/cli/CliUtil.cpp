#include "cli/CliUtil.h"

#include <algorithm>
#include <cstdio>

CAudioFormat FormatOfOpenFile(const CAudioFile& file)
{
    const WaveFormatBlock f = file.GetFormat();
    CAudioFormat format;
    format.channels = f.channels;
    format.bitsPerSample = f.bitsPerSample;
    format.blockAlign = f.blockAlign;
    format.sampleRate = static_cast<int>(f.samplesPerSec);
    format.kbps = static_cast<int>(file.GetBitRate() / 1000);
    switch (file.GetMode())
    {
    case MODE_MP3_READ:
    {
        format.encodeType = CAudioFormat::ENCODE_MP3;
        const Mp3StreamRecord info = file.GetMp3Info();
        // Joint stereo with mid/side on and intensity off.
        if (info.stereo == 2 && info.mode == 1 && info.mode_ext == 2) format.channels = 18;
        format.quality = 0;
        break;
    }
    case MODE_AAC_READ:
        format.encodeType = CAudioFormat::ENCODE_AAC;
        break;
    case MODE_MP4_READ:
        format.encodeType = CAudioFormat::ENCODE_MP4;
        break;
    default:
        format.encodeType = CAudioFormat::ENCODE_WAVE;
        break;
    }
    format.UpdateText();
    format.UpdateDescription();
    return format;
}

std::optional<std::string> OptionValue(const std::vector<std::string>& args, const std::string& name)
{
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return std::nullopt;
}

bool HasFlag(const std::vector<std::string>& args, const std::string& name)
{
    return std::find(args.begin(), args.end(), name) != args.end();
}

std::vector<std::string> Positionals(const std::vector<std::string>& args,
                                     const std::vector<std::string>& withValue)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i].rfind("--", 0) == 0)
        {
            if (std::find(withValue.begin(), withValue.end(), args[i]) != withValue.end()) ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

namespace
{
void PrintMessage(const std::string& caption, const std::string& text)
{
    std::string flat;
    for (char c : text)
    {
        if (c == '\r') continue;
        flat += c == '\n' ? ' ' : c;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), flat.c_str());
}
} // namespace

void CPrintingMessageSink::ErrorDialog(const std::string& message, const std::string& caption, int)
{
    PrintMessage(caption, message);
}

void CPrintingMessageSink::MessageBox(const std::string& text, const std::string& caption)
{
    PrintMessage(caption, text);
}

bool CPrintingMessageSink::AskYesNo(const std::string& text, const std::string& caption)
{
    PrintMessage(caption, text);
    return false;
}
