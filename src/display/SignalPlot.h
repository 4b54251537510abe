#pragma once
#include "display/SignalVector.h"

#include <cstdint>

// A colour as red + green·256 + blue·65536, the form the settings and window code use.
using Rgb = uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b)
{
    return static_cast<Rgb>(r & 0xFF) | (static_cast<Rgb>(g & 0xFF) << 8) |
           (static_cast<Rgb>(b & 0xFF) << 16);
}

// Something a trace of a signal vector can be plotted into: a signal window, or a recorder
// in tests and headless runs.
class ISignalPlot
{
public:
    virtual ~ISignalPlot() = default;
    // Display thread; never blocks (a window that is busy or hidden draws nothing). A
    // non-zero scale is set on v before its values are read.
    virtual void Plot(CSignalVector& v, double offset, Rgb colour, double scale) = 0;
};
