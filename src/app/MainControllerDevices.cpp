// The controller's sound devices: the choice by name kept in the settings, or given for one
// run, applied to the backend that the player and the recorder open.
#include "app/MainController.h"
#include "devices/WaveDevice.h"

void CMainController::ApplySoundDevices()
{
    const std::string output = options_.outputDevice.value_or(settings_.outputDevice);
    const std::string input = options_.inputDevice.value_or(settings_.inputDevice);
    // One message per device that is not there; the default then stands in for it.
    if (!backend_->ChooseOutputDevice(output)) ShowError(DeviceFallbackText("output", output));
    if (!backend_->ChooseInputDevice(input)) ShowError(DeviceFallbackText("input", input));
    // A playback or recording under way keeps its device; the monitor moves at once.
    if (state_ == kStopped) RestartInputMonitor();
}

std::vector<AudioDeviceInfo> CMainController::SoundDevices()
{
    return backend_->ListDevices();
}
