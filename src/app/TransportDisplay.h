#pragma once
#include <array>
#include <cstdint>
#include <string>

// Everything the main window shows for the transport, computed by the controller as a plain
// value: the window paints it and tests assert it.
struct TransportDisplay
{
    static constexpr uint32_t kGreen = 0x00FF00; // 0xRRGGBB
    static constexpr uint32_t kYellow = 0xFFFF00;
    static constexpr uint32_t kRed = 0xFF0000;
    static constexpr uint32_t kBackground = 0x282828;

    int state = 0; // 0 Stopped, 1 Playing, 2 Recording

    // Buttons.
    bool recordEnabled = true;
    bool playEnabled = true;
    bool replayEnabled = false;
    bool prevEnabled = false;
    bool nextEnabled = false;
    std::string prevTooltip;
    std::string nextTooltip;
    // PAUSE button images: normal, pressed, focused, disabled ("PAUSEU", "PAUSEX", ...).
    std::array<std::string, 4> pauseImages{"PAUSEU", "PAUSEX", "PAUSEU", "PAUSEX"};

    // Check boxes (ticked, enabled).
    bool appendChecked = false;
    bool appendEnabled = true;
    bool leftPhaseInvertEnabled = true;
    bool recordEqEnabled = true;

    // Playlist status edit (1071); hidden when not visible. An alarm (dropouts in the take)
    // shows it in red.
    bool statusVisible = false;
    std::string statusText;
    bool statusAlarm = false;
    // The tray icon's tooltip.
    std::string trayTooltip = "Tessaro";
    // Grid row to select and scroll into view, -1 for none.
    int gridSelectRow = -1;

    // Texts.
    std::string currentFile;   // 1019
    std::string currentFormat; // 1065
    std::string position;      // 1028
    std::string totalLength;   // 1029
    std::string freeTime;      // 1030
    std::string excerptStart;  // 1049
    std::string excerptEnd;    // 1050
    bool excerptEnabled = false;
    uint32_t positionColour = kGreen; // yellow while playing or recording

    // Position scroll bar (1027).
    int scrollMax = 0;
    int scrollPos = 0;
    bool scrollEnabled = true;

    bool rightMeterVisible = true;
    bool tagEditEnabled = false;
};

// The axes the scope and spectrum windows are pointed at (set on PLAY and on monitoring).
struct DisplayAxes
{
    int sampleRate = 44100;
    bool playback = false; // units " kHz" while playing, " KHz" for the recording format
    double spectrumMaxKHz = 22.05;
    std::string spectrumUnits = " kHz";
    std::string spectrumFormat = "%.1lf";
    double scopeMaxMs = 0.0;
    std::string scopeCaption = "Time (mS)";
    std::string scopeFormat = "%.2lf";
    std::string scopeUnits = " mS";
    uint32_t textColour = 57825; // red 225, green 225, blue 0 as a COLORREF
    std::string spectrumCaption; // the frequency label
    double logRange = 100.0;     // 0 for the linear display
};
