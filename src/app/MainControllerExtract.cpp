// The main window's side of the track extractor: the checks before its dialog opens and the
// monitor around it.
#include "app/MainController.h"
#include "devices/WaveRecorder.h"

namespace
{
constexpr const char* kNotWave = "This operation can only be\r\nperformed on a WAVE file!";
constexpr const char* kNotCdFormat = "Sorry, the input file must be in 44.1 KHz, Stereo\r\nformat "
                                     "to be extracted into individual CD tracks.";
constexpr const char* kBoxCaption = "Tessaro";
} // namespace

bool CMainController::BeginExtract()
{
    if (currentFormat_.encodeType != CAudioFormat::ENCODE_WAVE)
    {
        if (messages_) messages_->MessageBox(kNotWave, kBoxCaption);
        return false;
    }
    if (settings_.recordingFormat != 0)
    {
        ShowError(kNotCdFormat);
        return false;
    }
    if (state_.load() != kStopped) OnStop();
    // The extractor reads the file alone; the monitor's device stays closed meanwhile.
    CloseRecorderDevice();
    return true;
}

void CMainController::EndExtract(const std::string& folder)
{
    if (!folder.empty()) settings_.extractFolder = folder;
    RestartInputMonitor();
}
