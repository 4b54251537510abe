/*
 * Derives the signal window's plot area, grid, labels, trace rows, readouts and menu from the
 * settings stored through the setters. Resize turns a client size into the plot area that Grid,
 * AxisLabels, TraceY, TracePoints and ReadoutAt all read, so a size change must pass through
 * Resize before any of those are used. TraceY and ReadoutAt use a linear mapping around a
 * baseline, and switch to a decibel mapping whenever the log range is non-zero. Menu numbers the
 * owner's entries by position, and Command maps those numbers back to the commands stored by
 * AddMenuEntry.
 */
#include "display/SignalWindowModel.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace
{
// Far outside any window, but safe to turn into an int; NaN reads as 0.
constexpr double kPixelLimit = 1e6;

int ToPixel(double v)
{
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

template <typename... Args> std::string Format(const char* format, Args... args)
{
    char buf[512];
    // snprintf returns the length the whole text would need, so a longer result is cut to the 511
    // characters that fit; a negative return gives an empty string.
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n < 0) return {};
    return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

constexpr const char* kCopyScreenText = "Copy to Clipboard (Screen Color)";
constexpr const char* kCopyWhiteText = "Copy to Clipboard (White Background)";
constexpr const char* kPrintMenuText = "Print...";
constexpr const char* kAboutMenuText = "About...";
} // namespace

// Unlike Resize, this keeps the full height, with no axis margin and no grid rounding.
void CSignalWindowModel::Create(int width, int height)
{
    plotWidth_ = width;
    clientHeight_ = height;
    plotHeight_ = height;
}

void CSignalWindowModel::Resize(int cx, int cy)
{
    clientHeight_ = cy;
    plotWidth_ = cx;
    plotHeight_ = HasXAxis() ? cy - kAxisMargin : cy - 1;
    // Whole grid cells only; a grid finer than the pixels would round the plot away, so
    // that dimension then keeps its size and gets a line on every pixel.
    if (HasGrid())
    {
        // For example, a 403 × 300 client with an x axis and a 10 × 8 grid gives a height of 260,
        // cut to 256, and a width cut to 400.
        if (plotWidth_ >= columns_) plotWidth_ -= plotWidth_ % columns_;
        if (plotHeight_ >= rows_) plotHeight_ -= plotHeight_ % rows_;
    }
}

void CSignalWindowModel::SetGrid(int columns, int rows, Rgb colour)
{
    // Negative counts make no sense for a grid; they count as "no grid".
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    gridColour_ = colour;
}

void CSignalWindowModel::SetXAxis(double minimum, double maximum, std::string_view caption,
                                  std::string_view numberFormat, Rgb textColour)
{
    xMin_ = minimum;
    xMax_ = maximum;
    caption_ = Cut(caption);
    numberFormat_ = Cut(numberFormat);
    textColour_ = textColour;
}

void CSignalWindowModel::SetLogRange(double decibels)
{
    // The sign is dropped, so −40 and 40 act alike; 0 selects the linear mapping.
    logRange_ = std::fabs(decibels);
}

bool CSignalWindowModel::AddMenuEntry(int command, std::string_view text)
{
    // The count is checked before the push, so entries_ never exceeds kMaxMenuEntries, the range
    // Command treats as the owner's.
    if (static_cast<int>(entries_.size()) >= kMaxMenuEntries) return false;
    entries_.push_back({std::string(text), command});
    return true;
}

void CSignalWindowModel::SetTrace(double offset, Rgb colour, double scale)
{
    traceOffset_ = offset;
    traceColour_ = colour;
    traceScale_ = scale;
}

CSignalWindowModel::GridLines CSignalWindowModel::Grid() const
{
    GridLines g;
    // An empty result is returned before any division by a zero count.
    if (!HasGrid() || plotWidth_ <= 0 || plotHeight_ <= 0) return g;
    // More divisions than pixels would give a step of 0; draw every pixel then.
    const int s = std::max(plotWidth_ / columns_, 1);
    const int t = std::max(plotHeight_ / rows_, 1);
    // With the 400 × 256 plot and 10 × 8 grid, s = 40 gives 11 vertical lines and t = 32 gives 9
    // horizontal lines; both ends are included.
    for (int x = 0; x <= plotWidth_; x += s)
        g.xs.push_back(x);
    for (int y = 0; y <= plotHeight_; y += t)
        g.ys.push_back(y);
    // The border is inset one pixel at the top, left and right, but lies on the bottom row itself.
    g.border = {Point{1, 1}, Point{plotWidth_ - 1, 1}, Point{plotWidth_ - 1, plotHeight_},
                Point{1, plotHeight_}, Point{1, 1}};
    return g;
}

std::vector<CSignalWindowModel::Label> CSignalWindowModel::AxisLabels(int captionTextHeight) const
{
    if (!HasXAxis()) return {};
    const int y = plotHeight_ + 2;
    return {
        {FormatAxisNumber(xMin_), {1, y}, Align::Left},
        {FormatAxisNumber(xMin_ + (xMax_ - xMin_) / 2), {plotWidth_ / 2, y}, Align::Centre},
        {FormatAxisNumber(xMax_), {plotWidth_ - 4, y}, Align::Right},
        {caption_, {plotWidth_ / 2, y + captionTextHeight}, Align::Centre},
    };
}

bool CSignalWindowModel::IsNumberFormat(std::string_view f)
{
    constexpr size_t kMaxDigits = 3; // keeps a label short whatever the format asks
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i)
    {
        if (f[i] != '%') continue;
        // A doubled % is literal text. Only the letters fFeEgGaA, with an optional l, end a
        // conversion, so '*', '%d' or '%s' are rejected.
        if (++i < f.size() && f[i] == '%') continue;
        while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos)
            ++i;
        size_t digits = 0;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])))
            ++i, ++digits;
        if (digits > kMaxDigits) return false;
        if (i < f.size() && f[i] == '.')
        {
            ++i;
            digits = 0;
            while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])))
                ++i, ++digits;
            if (digits > kMaxDigits) return false;
        }
        if (i < f.size() && f[i] == 'l') ++i;
        if (i >= f.size() || std::string_view("fFeEgGaA").find(f[i]) == std::string_view::npos)
            return false;
        ++conversions;
    }
    // '%.1lf mm' passes, while text with no conversion, or '%f %f' with two, fails.
    return conversions == 1;
}

std::string CSignalWindowModel::FormatAxisNumber(double v) const
{
    // The format comes from configuration; only a single floating conversion is ever
    // handed to printf.
    const char* format =
        IsNumberFormat(numberFormat_) ? numberFormat_.c_str() : kDefaultNumberFormat;
    return Format(format, v);
}

int CSignalWindowModel::TraceY(double value) const
{
    // Linear: with a plot height of 256 and an offset of 0.25, the baseline is row 96 and the
    // value 0.5 lands on row 32; rows outside the plot are not clamped here.
    if (logRange_ == 0.0)
    {
        const int half = plotHeight_ / 2;
        const int baseline = half - ToPixel(half * traceOffset_);
        return baseline - ToPixel(value * half);
    }
    // Decibel mode: 0 is replaced by 1e-12 so that log10 stays finite. With a log range of 40 and
    // height 256, the value 2 gives row 2 and 0.2 gives row 130.
    double a = std::fabs(value * 0.5);
    if (a == 0.0) a = 1e-12;
    const double y = 2.0 - 20.0 * std::log10(a) / logRange_ * plotHeight_;
    // NaN sinks to the bottom like silence.
    const int row = std::isnan(y) ? plotHeight_ - 1 : ToPixel(y);
    return row >= plotHeight_ - 1 ? plotHeight_ - 1 : row;
}

int CSignalWindowModel::TraceIndex(int x, int count, int plotWidth)
{
    if (plotWidth <= 0) return 0;
    // With 512 values on 400 columns the step is 1.28, so column 399 shows index 510.
    const double step = static_cast<double>(count) / plotWidth;
    return static_cast<int>(x * step);
}

size_t CSignalWindowModel::TracePoints(CSignalVector& v, std::span<Point> out) const
{
    // The scale must be on the vector before Value divides by it; a stored scale of 0 leaves v's
    // own scale in place.
    if (traceScale_ != 0.0) v.SetScale(traceScale_);
    // out's size caps the count so the span is never overrun.
    const size_t n = std::min(out.size(), static_cast<size_t>(std::max(plotWidth_, 0)));
    const int count = v.Count();
    for (size_t x = 0; x < n; ++x)
    {
        const int xi = static_cast<int>(x);
        out[x] = {xi, TraceY(v.Value(TraceIndex(xi, count, plotWidth_)))};
    }
    return n;
}

CSignalWindowModel::Readout CSignalWindowModel::ReadoutAt(int x, int y) const
{
    if (!HasXAxis() || plotWidth_ <= 0 || plotHeight_ <= 0) return {};
    if (y > plotHeight_) return {Readout::OutsideGrid, kOutsideGridText};
    // With an axis of 0 … 100 on a plot 400 wide, column 200 reads 50.
    const double xv = xMin_ + (xMax_ - xMin_) * x / plotWidth_;
    if (logRange_ != 0.0)
    {
        const double d = -y * logRange_ / plotHeight_ + 0.0; // no "-0.00" at the top
        return {Readout::Value, Format("%.2lf %s\n\n%.2lf dB", xv, units_.c_str(), d)};
    }
    const int baselineRow = plotHeight_ / 2; // a whole pixel row
    // Measured from the same whole-pixel baseline as TraceY: on 256 rows, row 0 reads 1.00 and row
    // 128 reads 0.00.
    double r = traceOffset_ == 0.0 ? -2.0 * (y - baselineRow) / plotHeight_
                                   : 1.0 - 2.0 * y / plotHeight_ - traceOffset_;
    r += 0.0; // no "-0.00" on the baseline
    return {Readout::Value, Format("%.2lf %s\n\n%.2lf (RELATIVE)", xv, units_.c_str(), r)};
}

std::vector<CSignalWindowModel::MenuItem> CSignalWindowModel::Menu() const
{
    // Built-in entries come first, then a separator, the owner's entries in the order added, and
    // About last.
    std::vector<MenuItem> menu = {{kCopyScreenText, kCmdCopyScreen},
                                  {kCopyWhiteText, kCmdCopyWhite},
                                  {kPrintMenuText, kCmdPrint},
                                  {"", 0}};
    for (size_t i = 0; i < entries_.size(); ++i)
        menu.push_back({entries_[i].text, kCmdFirstOwnerEntry + static_cast<int>(i)});
    menu.push_back({kAboutMenuText, kCmdAbout});
    return menu;
}

CSignalWindowModel::CommandAction CSignalWindowModel::Command(int id) const
{
    switch (id)
    {
    case kCmdCopyScreen:
        return {CommandAction::CopyScreen};
    case kCmdCopyWhite:
        return {CommandAction::CopyWhite};
    case kCmdPrint:
        return {CommandAction::Print};
    case kCmdAbout:
        return {CommandAction::About};
    default:
        break;
    }
    const int i = id - kCmdFirstOwnerEntry;
    // An owner entry posts the command given to AddMenuEntry, not its menu id.
    if (i >= 0 && i < static_cast<int>(entries_.size()))
        return {CommandAction::PostToOwner, entries_[static_cast<size_t>(i)].command};
    // The owner range counts as ours, so that the menu shows its entries enabled.
    if (i >= 0 && i < kMaxMenuEntries) return {CommandAction::Handled};
    return {CommandAction::NotHandled};
}

CSignalWindowModel::PlotAction
CSignalWindowModel::PlotActionFor(bool busyOrDestroyed, bool hasSnapshot, bool hasBackground)
{
    // A busy or destroyed window skips even when it has a snapshot; with a snapshot, only a
    // background calls for erasing.
    if (busyOrDestroyed) return PlotAction::Skip;
    if (!hasSnapshot) return PlotAction::DrawOnly;
    return hasBackground ? PlotAction::EraseAndDraw : PlotAction::None;
}
