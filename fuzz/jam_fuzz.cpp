// Hands arbitrary text to the jam handler, as a second start or a remote line would.
#include "app/MainController.h"
#include "devices/WaveDevice.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Builds one controller per process on first call; the function-local statics start in order, so
// the folder exists and XDG_MUSIC_DIR is set before the controller is constructed.
CMainController& Controller()
{
    static const std::string folder = []
    {
        auto dir = std::filesystem::temp_directory_path() / "tessaro-jam-fuzz";
        std::filesystem::create_directories(dir);
        ::setenv("XDG_MUSIC_DIR", dir.c_str(), 1);
        return dir.string();
    }();
    static CMainController controller(
        []
        {
            CMainController::Options o;
            o.settingsFolder = folder;
            o.backend = CreateAudioBackend("null:speed=1000");
            o.cpuSpeedFigure = 1000;
            return o;
        }());
    // The comma expression runs Open once, when this static is first initialized.
    static const bool opened = (controller.Open(), true);
    (void)opened;
    return controller;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMainController& c = Controller();
    c.OnJamCommand(std::string(reinterpret_cast<const char*>(data), size));
    c.DeliverPending();
    const auto& pl = c.Playlist();
    // Invariants after every command: the item count stays within 0..kMaxItems, and the active
    // count is at most one above it.
    if (pl.itemCount < 0 || pl.itemCount > CPlaylist::kMaxItems ||
        pl.activeCount > pl.itemCount + 1)
        __builtin_trap();
    // The controller persists across inputs, so the list is cleared on exit requests or growth
    // past 400 items.
    if (c.ExitRequested() || pl.itemCount > 400) c.ClearList();
    return 0;
}
