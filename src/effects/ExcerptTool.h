#pragma once
#include "core/CommandIds.h"
#include "effects/EffectCommon.h"

#include <functional>
#include <string>

// The excerpt tool: copies the stretch between the in and out points of the working WAVE
// file onto the end of an excerpt file, so that a compilation is built piece by piece.
class CExcerptTool
{
public:
    static constexpr uint32_t kCopyFrames = 1022;
    static constexpr double kFineStep = 0.01;
    static constexpr double kPreviewSeconds = 3.0;
    static constexpr int kInBar = ctl::kExcerptInBar;
    static constexpr int kOutBar = ctl::kExcerptOutBar;
    static constexpr int kLineUp = 0;
    static constexpr int kLineDown = 1;

    // Plays a WAVE file to the end (the preview). User-interface thread; blocks.
    using PlayFile = std::function<void(const std::string& path)>;

    std::string excerptFile;
    std::string workingFile;
    double inPoint = 0.0;  // seconds
    double outPoint = 0.0; // seconds
    bool createNew = false;
    bool crossFade = false;
    int count = 0; // excerpts performed since the dialog opened

    // Start: creates the excerpt file when asked, appends [in, out] of the working file,
    // counts the excerpt and unticks "create new" (a failed one changes neither). The excerpt
    // file may not be the working file. Returns the text for the status line
    // ("%d Excerpts performed."), or an empty text when there was no excerpt name.
    std::string Start(const EffectCallbacks& cb);

    // The last three seconds of the excerpt file followed by the first three of the new piece,
    // played through play from a work file of our own, which is removed afterwards.
    int PreviewTransition(const EffectCallbacks& cb, const PlayFile& play);

    // A scroll-bar line step on bar 1061 (in) or 1062 (out) with scroll code 0 (up) or 1 (down).
    void FineTune(int bar, int code);
    // "%7.2lf"
    static std::string PointText(double seconds);

    // Creates target as an empty WAVE file in the standard format of the working file.
    static int CreateExcerptFile(const std::string& working, const std::string& target,
                                 const EffectCallbacks& cb);
    // Appends [a, b] seconds of source to target (created in the working file's format when
    // asked, or when it is missing or empty). Target is replaced only by the whole result.
    static int Append(const std::string& working, const std::string& source,
                      const std::string& target, double a, double b, const EffectCallbacks& cb,
                      bool createNew = false);
};
