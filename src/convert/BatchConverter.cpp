#include "convert/BatchConverter.h"

#include "convert/FileConverter.h"

#include <cstdio>
#include <filesystem>

namespace
{
constexpr const char* kNoFilesText =
    "*** CONVERSION ERROR ***\r\n\r\nNo files were selected for processing.\r\nPlease choose one "
    "or more input files by dropping\r\nthem into the playlist.";
constexpr const char* kAbortText = "Due to severity of this error, conversion is aborted.\r\n";

std::string Printf(const char* pattern, auto... args)
{
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name or a dangling link counts: whatever sits there is not ours to replace.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
} // namespace

std::string CBatchConverter::Extension(const CAudioFormat& format)
{
    switch (format.encodeType)
    {
    case CAudioFormat::ENCODE_WAVE:
        return ".wav";
    case CAudioFormat::ENCODE_MP3:
        return ".mp3";
    default:
        return ".UNK";
    }
}

std::string CBatchConverter::OutputPath(const std::string& input, const std::string& folder,
                                        bool sameFolder, const std::string& extension)
{
    const size_t slash = input.find_last_of('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    std::string dir;
    if (sameFolder)
        dir = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    else
    {
        dir = folder;
        if (!dir.empty() && dir.back() != '/') dir += '/';
    }
    const size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return dir + base + extension;
}

bool CBatchConverter::Log(const std::string& text)
{
    if (Stopped()) return false;
    if (log) log(text);
    return true;
}

int CBatchConverter::Run()
{
    completed_ = 0;
    const int count = static_cast<int>(inputs.size());
    if (count == 0)
    {
        Log(kNoFilesText);
        return kBatchNoFiles;
    }
    CAudioFormat format = outputFormat;
    const std::string description = format.GetDescription();
    std::string start =
        sameFolder ? Printf("*** CONVERSION STARTING ***\r\n\r\nNumber of files to process: "
                            "%d\r\nTarget Folder: [Same as input file]\r\n",
                            count)
                   : Printf("*** CONVERSION STARTING ***\r\n\r\nNumber of files to process: "
                            "%d\r\nTarget Folder: %s\r\n",
                            count, folder.c_str());
    if (!Log(start)) return kBatchStopped;
    if (!Log(Printf("Selected Output Format: %s\r\n", description.c_str()))) return kBatchStopped;
    if (stopTransport) stopTransport();
    if (progress) progress(0, count);

    const std::string extension = Extension(format);
    CFileConverter converter;
    converter.showMessages = false;
    // No window shows a single file's progress or status: the batch log and bar stand for them.
    JobCallbacks job;
    job.sink = sink;
    job.cancel = cancel;
    for (int i = 0; i < count; ++i)
    {
        const std::string& input = inputs[static_cast<size_t>(i)];
        const std::string output = OutputPath(input, folder, sameFolder, extension);
        if (!Log(Printf("[%d] %s => %s: ", i + 1, FileName(input).c_str(),
                        FileName(output).c_str())))
            return kBatchStopped;
        if (Exists(output))
        {
            if (!Log(Printf("%02d File exists; skipped\r\n", kSkippedCode))) return kBatchStopped;
            continue;
        }
        converter.inputName = input;
        converter.outputName = output;
        converter.outputFormat = format;
        const int rc = converter.Convert(job);
        if (Stopped()) return kBatchStopped;
        if (progress) progress(i + 1, count);
        if (rc == CONVERT_OK) ++completed_;
        if (!Log(CFileConverter::GetErrorText(rc) + "\r\n")) return kBatchStopped;
        if (rc > kLastMinorCode)
        {
            Log(kAbortText);
            return kBatchAborted;
        }
    }
    if (!Log(Printf("\r\nJob complete. Summary:\r\n%d Files submitted, %d conversions "
                    "completed.\r\n",
                    count, completed_)))
        return kBatchStopped;
    return kBatchDone;
}
