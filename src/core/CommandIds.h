#pragma once

// Command and control ids of the main window and its companions. Commands posted between
// threads and windows (end of play, the playlist window's buttons, the display windows'
// menus) carry these numbers, and the window layer keeps an id -> widget lookup by them.
namespace cmd
{
// Transport buttons.
constexpr int kRecord = 1006;
constexpr int kStop = 1007;
constexpr int kPlay = 1008;
constexpr int kPause = 1009;
constexpr int kPrev = 1012;
constexpr int kNext = 1013;
constexpr int kReplay = 57684;

// Hidden controls that carry commands.
constexpr int kEndOfPlay =
    1024; // posted by the playback hook, or by PLAY when a file cannot be opened
constexpr int kJamMessage = 1032;
constexpr int kJamText = 1033;
constexpr int kRestoreList = 1073;
constexpr int kClearList = 1074;
constexpr int kPlaylistEvent = 1075; // "Msg from spreadsheet view of playlist"
constexpr int kSaveList = 1076;
constexpr int kId3Update = 1109;
constexpr int kNormalMenu = 1129;
constexpr int kIconifiedMenu = 1130;
constexpr int kRestoreApp = 1131;

// The signal windows' own menu entries; the owner's entries follow from kFirstOwnerMenuEntry.
constexpr int kCopyScreen = 5000;
constexpr int kPrintDisplay = 5001;
constexpr int kAboutDisplay = 5002;
constexpr int kCopyWhite = 5003;
constexpr int kFirstOwnerMenuEntry = 6000;

// Display windows' menus and close boxes (the main window's entries in their menus).
constexpr int kToggleSpectrum = 6000;
constexpr int kToggleLogDisplay = 6002;
constexpr int kExitFromDisplay = 6003;
constexpr int kToggleScope = 6004;

// System menu.
constexpr int kAboutSysMenu = 16;
} // namespace cmd

// Controls of the main window (dialog 102).
namespace ctl
{
constexpr int kExit = 1040;
constexpr int kMinimize = 1048;
constexpr int kHelp = 1051;
constexpr int kSpect = 1037;
constexpr int kScope = 1041;
constexpr int kLogDisplay = 1039;
constexpr int kLrPlay = 1038;
constexpr int kRenderMono = 1043;
constexpr int kLeftPhaseInvert = 1042;
constexpr int kAppend = 1010;
constexpr int kRecordEq = 1047;
constexpr int kPlaylistLoop = 1044;
constexpr int kPlaylistShuffle = 1046;
constexpr int kLeftMeterPlace = 1004;
constexpr int kRightMeterPlace = 1005;
constexpr int kCurrentFile = 1019;
constexpr int kPositionScroll = 1027;
constexpr int kPosition = 1028;
constexpr int kTotalLength = 1029;
constexpr int kFree = 1030;
constexpr int kExcerptStartText = 1049;
constexpr int kExcerptEndText = 1050;
// The excerpt dialog's fine-tuning scroll bars (dialog of the excerpt tool).
constexpr int kExcerptInBar = 1061;
constexpr int kExcerptOutBar = 1062;
constexpr int kCurrentFormat = 1065;
constexpr int kFormatList = 1066;
constexpr int kFormatNew = 1067;
constexpr int kFormatDelete = 1068;
constexpr int kFormatAdd = 1069;
constexpr int kFormatEdit = 1070;
constexpr int kPlaylistStatus = 1071;
constexpr int kCompact = 1045;
constexpr int kBatch = 1092;
constexpr int kLineSlider = 1093;
constexpr int kMicSlider = 1094;
constexpr int kVolumeSlider = 1095;
constexpr int kEqualizer = 1096;
constexpr int kTagText = 1099;
constexpr int kTagEdit = 1100;
constexpr int kVersionLabel = 1128;
constexpr int kChange = 57671;
constexpr int kExtract = 57673;
constexpr int kTaper = 57674;
constexpr int kConfig = 57675;
constexpr int kStartPoint = 57676;
constexpr int kEndPoint = 57677;
constexpr int kExcerpt = 57678;
constexpr int kRecMix = 57679;
constexpr int kPlayMix = 57680;
constexpr int kEffect = 57681;
constexpr int kPlaylist = 57682;
constexpr int kConvert = 57683;
constexpr int kAbout = 57685;
} // namespace ctl
