/*
 * Keeps the controller's list of saved recording formats, the current format and file, and the
 * check boxes that switch playback and display flags. Format list edits go through CFormatList,
 * and ReportFormatResult turns each result into an error message or a save to the settings store.
 * Changing the format or file while stopped reopens the input monitor and redraws the transport;
 * changing the file first stops any playback. While a modal tool is open, a stamp of the current
 * file is kept, so that on close the file's info is reloaded only if the file changed on disk.
 */
#include "app/MainController.h"

#include "core/CommandIds.h"
#include "core/SettingsStore.h"
#include "eq/EqualizerUnit.h"

#include <sys/stat.h>

// The controller's recording formats, current file and check boxes.

// ---------------------------------------------------------------------------------------------
// Formats

void CMainController::SaveFormats()
{
    formats_.Save(*store_);
    WriteStore();
}

void CMainController::SelectFormat(int index)
{
    formats_.Select(index);
    // The list's selection moves even during playback or recording, but the current format changes
    // only when stopped and the index is in range; index 3 with Count() 3 moves only the
    // selection.
    if (state_ != kStopped || index < 0 || index >= formats_.Count()) return;
    currentFormat_ = formats_.At(index);
    savedQuality_ = currentFormat_.quality;
    // The monitor is reopened in the new format before the equalizer is told the new sample rate.
    RestartInputMonitor();
    if (eq_) eq_->SetSampleRate(currentFormat_.sampleRate);
    UpdateTransportDisplay();
}

void CMainController::ReportFormatResult(CFormatList::Result result)
{
    // Only Ok writes to the store; Refused passes with neither a message nor a save.
    switch (result)
    {
    case CFormatList::Result::Full:
        ShowError(CFormatList::kFullMessage);
        break;
    case CFormatList::Result::Duplicate:
        ShowError(CFormatList::kDuplicateMessage);
        break;
    case CFormatList::Result::NotRecordable:
        ShowError(CFormatList::kNotRecordableMessage);
        break;
    case CFormatList::Result::Ok:
        SaveFormats();
        break;
    case CFormatList::Result::Refused:
        break;
    }
}

void CMainController::NewFormat(const CAudioFormat& format)
{
    ReportFormatResult(formats_.AddNew(format));
}

void CMainController::AddCurrentFormat()
{
    ReportFormatResult(formats_.AddCurrent(currentFormat_));
}

void CMainController::EditFormat(int index, const CAudioFormat& format)
{
    ReportFormatResult(formats_.Edit(index, format));
}

void CMainController::DeleteFormat(int index)
{
    // The last remaining format is never deleted, so a list that has formats keeps at least one.
    if (formats_.Count() <= 1 || index < 0 || index >= formats_.Count()) return;
    // With no message sink there is no way to confirm, so nothing is deleted.
    if (!messages_ || !messages_->AskYesNo(formats_.DeleteQuestion(index), "Tessaro")) return;
    formats_.Delete(index); // saved with the next change or at exit
}

bool CMainController::SetRecordingFormat(const CAudioFormat& format)
{
    // An unrecordable format returns false and leaves the current format untouched; this path
    // neither touches the format list nor saves.
    if (!format.IsRecordable()) return false;
    currentFormat_ = format;
    currentFormat_.UpdateText();
    currentFormat_.UpdateDescription();
    RestartInputMonitor();
    UpdateTransportDisplay();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files and check boxes

void CMainController::ChangeFile(const std::string& file)
{
    if (state_ != kStopped) OnStop();
    currentFile_ = file;
    dropouts_.clear(); // they belong to the file left behind
    dontSaveLastFile_ = false;
    LoadFileInfo();
    RestartInputMonitor();
    UpdateTransportDisplay();
}

CMainController::FileStamp CMainController::StampOf(const std::string& path)
{
    struct stat st = {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    // Folds a time into nanoseconds: 2 s and 5 ns gives 2000000005.
    auto ns = [](const timespec& t)
    { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // A file rewritten in place at the same size still differs in its times, and another file put
    // under the same name differs in inode.
    return {true,
            static_cast<uint64_t>(st.st_dev),
            static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size),
            ns(st.st_mtim),
            ns(st.st_ctim)};
}

void CMainController::SetModalToolOpen(bool on)
{
    // True only on the change from open to closed, so a second close does nothing.
    const bool closing = modalTool_ && !on;
    modalTool_ = on;
    if (on)
    {
        toolStampFile_ = currentFile_;
        toolStamp_ = StampOf(currentFile_);
        return;
    }
    // A file chosen meanwhile was loaded when it was chosen.
    if (!closing || state_ != kStopped || toolStampFile_ != currentFile_) return;
    // Any differing field, or a file that has since vanished, reloads the info.
    if (StampOf(currentFile_) != toolStamp_) LoadFileInfo();
}

void CMainController::SetRecordMode(int mode)
{
    // Every mode other than 2 becomes 1.
    recordMode_ = mode == 2 ? 2 : 1;
    UpdateTransportDisplay();
}

void CMainController::SetLoop(bool on)
{
    playlist_.loop = on;
}
void CMainController::SetShuffle(bool on)
{
    playlist_.shuffle = on;
}
void CMainController::SetLrPlay(bool on)
{
    flags_.lrPlay = on;
}
void CMainController::SetRenderMono(bool on)
{
    flags_.renderAsMono = on;
}
void CMainController::SetLeftPhaseInvertBox(bool on)
{
    leftPhaseInvertBox_ = on;
}

void CMainController::SetRecordEq(bool on)
{
    flags_.recordEq = on;
    // Turning record EQ on shows the equalizer window if it is hidden; turning it off leaves the
    // window as it is.
    if (on && !eqVisible_)
    {
        eqVisible_ = true;
        shell_->DisplayWindowsChanged();
    }
}

void CMainController::SetScopeVisible(bool on)
{
    flags_.scopeVisible = on;
    shell_->DisplayWindowsChanged();
}

void CMainController::SetSpectrumVisible(bool on)
{
    flags_.spectrumVisible = on;
    shell_->DisplayWindowsChanged();
}

void CMainController::SetLogDisplay(bool on)
{
    logDisplay_ = on;
    axes_.spectrumCaption = FrequencyLabel();
    axes_.logRange = on ? 100.0 : 0.0;
    shell_->DisplayAxesChanged();
}

void CMainController::SetExcerptStart()
{
    // Both bounds take the position at the moment of the call, and nothing here checks that the
    // start comes before the end.
    excerptStart_ = position_;
    UpdateTransportDisplay();
}

void CMainController::SetExcerptEnd()
{
    excerptEnd_ = position_;
    UpdateTransportDisplay();
}
