#pragma once
#include "core/CommandIds.h"
#include "display/SignalPlot.h"
#include "display/SignalVector.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Everything of the signal window that is arithmetic rather than drawing: its settings, the
// plot area for a client size, grid lines, axis labels, the value-to-pixel mapping of a trace,
// the double-click readout and the right-click menu. The window paints what this computes.
// Owner's (user-interface) thread, except TracePoints, which the plotting thread calls.
class CSignalWindowModel
{
public:
    static constexpr int kMinWindowSize = 150;
    static constexpr int kMaxText = 127;
    static constexpr int kMaxMenuEntries = 10;
    static constexpr int kAxisMargin = 40;

    static constexpr int kCmdCopyScreen = cmd::kCopyScreen;
    static constexpr int kCmdPrint = cmd::kPrintDisplay;
    static constexpr int kCmdAbout = cmd::kAboutDisplay;
    static constexpr int kCmdCopyWhite = cmd::kCopyWhite;
    static constexpr int kCmdFirstOwnerEntry = cmd::kFirstOwnerMenuEntry;

    static constexpr Rgb kPrintBackground = MakeRgb(255, 255, 255);
    static constexpr Rgb kPrintText = MakeRgb(0, 0, 128);

    static constexpr const char* kDefaultUnits = " [Dimensionless]";
    static constexpr const char* kDefaultNumberFormat = "%.1lf";
    static constexpr const char* kOutsideGridText =
        "To read the value of a point, please double-click\ninside the working grid area.";
    static constexpr const char* kNoOwnerText = "Can not locate window owner.";
    static constexpr const char* kPostFailedText = "Failed to post message.";
    static constexpr const char* kClipboardOpenText = "Error opening clipboard.";
    static constexpr const char* kClipboardEmptyText = "Error emptying clipboard.";
    static constexpr const char* kClipboardPlaceText = "Error placing data onto clipboard.";
    static constexpr const char* kStartDocText = "Error on STARTDOC() ";
    static constexpr const char* kPrintDocumentName = "Signal Window Contents";
    static constexpr const char* kAboutCaption = "Signal Window";
    static constexpr const char* kAboutText = "Signal Window: a live trace display of Tessaro.";

    struct Point
    {
        int x, y;
    };
    enum class Align
    {
        Left,
        Centre,
        Right
    };
    struct Label
    {
        std::string text;
        Point at;
        Align align;
    };
    struct GridLines
    {
        std::vector<int> xs;           // dotted vertical lines from (x, 0) to (x, plot height)
        std::vector<int> ys;           // dotted horizontal lines from (0, y) to (plot width, y)
        std::array<Point, 5> border{}; // 3-pixel solid polyline
    };
    struct MenuItem
    {
        std::string text; // empty for a separator
        int command = 0;
    };
    struct Readout
    {
        enum Kind
        {
            None,
            OutsideGrid,
            Value
        } kind = None;
        std::string text; // the message box text
    };
    struct CommandAction
    {
        enum Kind
        {
            NotHandled,
            Handled,
            CopyScreen,
            CopyWhite,
            Print,
            About,
            PostToOwner
        } kind = NotHandled;
        int post = 0; // command to post to the owner
    };
    enum class PlotAction
    {
        Skip,
        DrawOnly,
        EraseAndDraw,
        None
    };

    // The window's first size, before any resize.
    void Create(int width, int height);
    // A new client size: plot area (axis margin, rounding to whole grid cells).
    void Resize(int cx, int cy);

    void SetGrid(int columns, int rows, Rgb colour);
    void SetXAxis(double minimum, double maximum, std::string_view caption,
                  std::string_view numberFormat, Rgb textColour);
    void SetCaption(std::string_view text) { caption_ = Cut(text); }
    void SetUnits(std::string_view text) { units_ = Cut(text); }
    void SetLogRange(double decibels);
    // False (and no change) for an eleventh and later entry; empty text makes a separator.
    bool AddMenuEntry(int command, std::string_view text);
    void SetCloseCommand(int command) { closeCommand_ = command; }
    void SetBackgroundColour(Rgb colour) { background_ = colour; }
    // The trace parameters of the last plot; repaints reuse them.
    void SetTrace(double offset, Rgb colour, double scale);

    bool HasXAxis() const { return xMin_ != xMax_; }
    bool HasGrid() const { return columns_ != 0 && rows_ != 0; }
    GridLines Grid() const;
    // Minimum, middle and maximum below the plot, then the caption one text line lower.
    std::vector<Label> AxisLabels(int captionTextHeight) const;
    // An axis number in the number format; an unusable format falls back to the default.
    std::string FormatAxisNumber(double v) const;

    // Pixel row of a value with the stored trace offset and log range.
    int TraceY(double value) const;
    // Index of the vector value shown at column x.
    static int TraceIndex(int x, int count, int plotWidth);
    // Sets the stored trace scale on v (when non-zero) and writes one point per plot column
    // into out (at most out.size()); returns how many were written.
    size_t TracePoints(CSignalVector& v, std::span<Point> out) const;

    Readout ReadoutAt(int x, int y) const;
    std::vector<MenuItem> Menu() const;
    CommandAction Command(int id) const;
    // Command to post for a close request; 0 means the request is ignored.
    int CloseCommand() const { return closeCommand_; }
    // What Plot does given its flags and what the window has.
    static PlotAction PlotActionFor(bool busyOrDestroyed, bool hasSnapshot, bool hasBackground);
    // Side of the square picture printed on a page of the given resolution.
    static int PrintSide(int dotsX, int dotsY) { return 3 * std::min(dotsX, dotsY) / 4; }
    // True for a printf format with exactly one floating conversion and nothing unsafe.
    static bool IsNumberFormat(std::string_view format);

    int PlotWidth() const { return plotWidth_; }
    int PlotHeight() const { return plotHeight_; }
    int ClientHeight() const { return clientHeight_; }
    double TraceOffset() const { return traceOffset_; }
    Rgb TraceColour() const { return traceColour_; }
    double TraceScale() const { return traceScale_; }
    double LogRange() const { return logRange_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Units() const { return units_; }
    const std::string& NumberFormat() const { return numberFormat_; }
    Rgb TextColour() const { return textColour_; }
    Rgb GridColour() const { return gridColour_; }
    Rgb BackgroundColour() const { return background_; }

private:
    static std::string Cut(std::string_view text) { return std::string(text.substr(0, kMaxText)); }

    double traceOffset_ = 0.0;
    Rgb traceColour_ = 0;
    double traceScale_ = 0.0;
    double logRange_ = 0.0;
    double xMin_ = 0.0;
    double xMax_ = 0.0;
    std::string caption_;
    std::string units_ = kDefaultUnits;
    std::string numberFormat_ = kDefaultNumberFormat;
    Rgb textColour_ = MakeRgb(0, 0, 0);
    int plotHeight_ = 0;
    int plotWidth_ = 0;
    int clientHeight_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    Rgb gridColour_ = MakeRgb(0, 255, 0);
    Rgb background_ = MakeRgb(0, 0, 0);
    std::vector<MenuItem> entries_;
    int closeCommand_ = 0;
};
