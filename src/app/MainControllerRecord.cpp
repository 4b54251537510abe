#include "app/MainController.h"

#include "core/TerminalText.h"
#include "core/TimeText.h"
#include "core/Trash.h"
#include "devices/DropoutList.h"
#include "devices/WaveRecorder.h"
#include "files/AudioFile.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>

// The controller's record path: what RECORD does with a file already at the current file's
// place, and the start of the recorder.

namespace
{
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}
} // namespace

void CMainController::Log(const std::string& text)
{
    if (options_.log)
        options_.log(text);
    else
        std::fprintf(stderr, "tessaro: %s\n", text.c_str());
}

bool CMainController::ClearRecordTarget(bool append, RecordOver over)
{
    struct stat st = {};
    if (::stat(currentFile_.c_str(), &st) != 0) return true; // a new file
    if (!S_ISREG(st.st_mode))
    {
        ShowError(kRecordNotRegularFile + currentFile_);
        return false;
    }
    if (st.st_size == 0) return true; // nothing in it to lose
    CAudioFile probe;
    if (probe.Open(currentFile_, MODE_WAVE_READ) != OPEN_OK)
    {
        ShowError(kRecordNotAudio + currentFile_);
        return false;
    }
    const uint32_t seconds = probe.GetDurationSeconds();
    probe.Close();
    // Appending keeps what is there; its own checks decide whether the take fits.
    if (append) return true;

    if (over == RecordOver::Ask && messages_ && messages_->CanAsk())
    {
        const std::string question = "This file holds " + Trimmed(FormatTime(seconds)) +
                                     " of audio:\r\n" + currentFile_ + "\r\nRecord over it?";
        return messages_->AskYesNo(question, kRecordQuestionCaption);
    }
    // Nobody to ask: the old take goes to the trash, where the user can still get it back.
    const CTrash trash;
    std::string name;
    if (const std::string error = trash.Move(currentFile_, &name); !error.empty())
    {
        ShowError(kRecordTrashFailed + currentFile_ + "\r\n(" + error + ")");
        return false;
    }
    trashedName_ = name;
    Log("moved " + EscapeForTerminal(currentFile_) + " to the trash (" +
        EscapeForTerminal(trash.Folder() + "/files/" + name) + ") before recording over it");
    return true;
}

bool CMainController::OnRecord(RecordOver over)
{
    if (state_ != kStopped || !recorder_) return false;
    const bool append = recordMode_ == 2;
    if (append && currentFormat_.encodeType == CAudioFormat::ENCODE_MP3)
    {
        ShowError("Append not yet supported for MP3!");
        OnStop();
        return false;
    }
    trashedName_.clear();
    if (!ClearRecordTarget(append, over))
    {
        OnStop();
        return false;
    }
    flags_.leftPhaseInvert = leftPhaseInvertBox_;
    boxesEnabled_ = false;
    // FLAC's quality is its compression level, of which 0 is one.
    const bool flac = currentFormat_.encodeType == CAudioFormat::ENCODE_FLAC;
    const int quality =
        currentFormat_.quality == 0 && !flac ? savedQuality_ : currentFormat_.quality;
    int rc = 0;
    if (!append)
    {
        recorder_->SetMp3Parameters(currentFormat_.encodeType, quality, currentFormat_.kbps);
        rc = recorder_->StartNewFile(currentFile_);
    }
    else
    {
        CAudioFile probe;
        if (probe.Open(currentFile_, MODE_WAVE_READ) != 0)
        {
            // Only a missing or empty file gets here (ClearRecordTarget refused the rest).
            rc = recorder_->StartNewFile(currentFile_);
        }
        else
        {
            const WaveFormatBlock f = probe.GetFormat();
            probe.Close();
            if ((f.channels & 3) != (currentFormat_.channels & 3) ||
                static_cast<int>(f.samplesPerSec) != currentFormat_.sampleRate ||
                f.bitsPerSample != currentFormat_.bitsPerSample)
            {
                ShowError("Cannot append to existing file. Its format\r\ndoesn't match the current "
                          "recording format!");
                OnStop();
                return false;
            }
            rc = recorder_->StartAppend(currentFile_);
        }
    }
    if (rc != 0)
    {
        // The old take comes back from the trash when the new one never began.
        struct stat left = {};
        if (!trashedName_.empty() && ::stat(currentFile_.c_str(), &left) == 0 && left.st_size == 0)
            ::unlink(currentFile_.c_str()); // what the failed start left behind
        if (!trashedName_.empty() && CTrash().Restore(trashedName_, currentFile_))
            Log("put " + EscapeForTerminal(currentFile_) + " back from the trash");
        trashedName_.clear();
        ShowError("Failed to record.");
        OnStop();
        return false;
    }
    dropouts_.clear();
    state_ = kRecording;
    scrollEnabled_ = false;
    UpdateTransportDisplay();
    return true;
}

void CMainController::OnDropoutsChanged()
{
    // A recorder made since (a new format) has no take yet: the last take's list stays.
    if (!recorder_ || recorder_->GetDropoutCount() == 0) return;
    dropouts_ = recorder_->GetDropouts();
    dropoutRate_ = recorder_->GetSampleRate();
    UpdateTransportDisplay();
}

std::vector<std::string> CMainController::DropoutTimes() const
{
    std::vector<std::string> times;
    for (const uint64_t f : dropouts_)
        times.push_back(CDropoutList::TimeText(f, dropoutRate_));
    return times;
}

void CMainController::ShowDropouts(TransportDisplay& d) const
{
    d.statusAlarm = false;
    d.trayTooltip = "Tessaro";
    // A playlist run says where it is; the last take's dropouts come back when it stops.
    if (dropouts_.empty() || state_ == kPlaying) return;
    const std::string text = "Dropouts: " + std::to_string(dropouts_.size()) + ", last " +
                             CDropoutList::TimeText(dropouts_.back(), dropoutRate_);
    d.statusVisible = true;
    d.statusText = text;
    d.statusAlarm = true;
    d.trayTooltip = "Tessaro\n" + text;
}
