/*
 * Converts between a fader control's values and a slider position and keeps the two in step. Init
 * checks the control type and fader kind, binds through CMixerBase::Init, derives the Geometry
 * from the control's range and steps, then reads the values. SetHVSliderPos moves the slider to
 * the values, SetFaderValue and SetPosition write the slider back to the mixer, and
 * OnControlChange re-reads after a change notice. The static helpers hold all the arithmetic and
 * touch no mixer state.
 */
#include "desktop/MixerFader.h"

#include <algorithm>
#include <cstdio>

using namespace MixerTypes;

// With two channels, balance becomes (right - left) / max, from -1 (left only) to 1 (right only).
// Example: steps 100, stepSize 655, values {32750, 16375}: x = 32750, balance -0.5, position 50,
// and a vertical slider shows 100 - 50 = 50.
int CMixerFader::PositionForValues(const Geometry& g, std::span<const long> values, double& balance)
{
    if (values.empty()) return 0;
    const long left = values[0];
    const long right = values.size() > 1 ? values[1] : values[0];
    long x = left;
    if (values.size() > 1)
    {
        x = std::max(left, right);
        if (x > 0) balance = static_cast<double>(right - left) / static_cast<double>(x);
    }
    long position = 0;
    switch (g.kind)
    {
    case MIXFAD_LEFT:
        x = left;
        break;
    case MIXFAD_RIGHT:
        x = right;
        break;
    case MIXFAD_BALANCE:
        if (x > 0)
        {
            // Balance -1 ... 1 maps to 0 ... steps. With both channels at 0 the code falls through
            // to position 0.
            position = static_cast<long>((balance + 1) * static_cast<double>(g.steps) * 0.5);
            return static_cast<int>(g.vertical ? g.steps - position : position);
        }
        break;
    default:
        break;
    }
    position = g.stepSize > 0 ? x / g.stepSize : 0;
    return static_cast<int>(g.vertical ? g.steps - position : position);
}

// The inverse of PositionForValues. For balance -0.5 at position 50 of a vertical 100-step slider:
// a = 50 * 655 = 32750, left 32750, right 16375.
void CMixerFader::ValuesForPosition(const Geometry& g, int position, double balance,
                                    std::span<long> values)
{
    if (values.empty()) return;
    const long pos = g.vertical ? g.steps - position : position;
    const long a = pos * g.stepSize;
    const bool two = values.size() > 1;
    long& left = values[0];
    long& right = values[two ? 1 : 0];
    switch (g.kind)
    {
    case MIXFAD_LEFT:
        left = a;
        break;
    case MIXFAD_RIGHT:
        right = a;
        break;
    case MIXFAD_MAIN:
        if (!two)
            left = a;
        else if (balance > 0)
        {
            right = a;
            left = static_cast<long>((1 - balance) * static_cast<double>(a));
        }
        else
        {
            left = a;
            right = static_cast<long>(static_cast<double>(a) * (balance + 1));
        }
        break;
    case MIXFAD_BALANCE:
    {
        // Keeps the louder level m and scales one side: range 100, a = 75 gives right m, left 0.5
        // m; a = 50 gives both m.
        const long m = std::max(left, right);
        const double r = static_cast<double>(g.range);
        if (g.range <= 0) break;
        if (a > g.range / 2)
        {
            right = m;
            left = static_cast<long>((1 - static_cast<double>(a) / r) * static_cast<double>(m) * 2);
        }
        else
        {
            right = static_cast<long>(static_cast<double>(a) * static_cast<double>(m) * 2 / r);
            left = m;
        }
        break;
    }
    default:
        break;
    }
}

int CMixerFader::Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType, int kind)
{
    enabled_ = false;
    if (kind == MIXFAD_BALANCE) SetSliderPosition(static_cast<int>(geometry_.steps / 2));
    if (ControlClass(controlType) != MIXERCONTROL_CT_CLASS_FADER)
    {
        SetTrace("CMixerFader::Init",
                 "Wrong control type for a fader control: " + ControlTypeName(controlType));
        CloseMixer();
        return 0;
    }
    if (kind < MIXFAD_LEFT || kind > MIXFAD_BALANCE)
    {
        SetTrace("CMixerFader::Init",
                 "Wrong sub-type for a fader control: " + std::to_string(kind));
        CloseMixer();
        return 0;
    }
    if (!CMixerBase::Init(destinationType, sourceType, controlType)) return 0;
    geometry_.kind = kind;
    geometry_.range = Control().maximum - Control().minimum;
    geometry_.steps = Control().steps;
    // Integer division, at least 1: 65535 over 100 steps gives 655; no steps gives 1.
    geometry_.stepSize = geometry_.steps > 0 ? geometry_.range / geometry_.steps : 1;
    if (geometry_.stepSize < 1) geometry_.stepSize = 1;
    // Left, right and balance kinds need two channels; a mono control is refused and the mixer
    // closed.
    if (DetailChannels() == 1 && kind != MIXFAD_MAIN)
    {
        if (kind == MIXFAD_BALANCE) SetSliderPosition(static_cast<int>(geometry_.steps / 2));
        SetTrace("CMixerFader::Init",
                 "Only one channel available on this line. Use Fader type MIXFAD_MAIN only.\n"
                 "Windows control will be disabled.\n\nItem: " +
                     Control().name + ".\n\n( Line: " + ShortName() + " )");
        CloseMixer();
        return 0;
    }
    // A failed first read still returns 1 but leaves the slider disabled.
    if (GetMXControlValue())
    {
        enabled_ = true;
        SetHVSliderPos();
    }
    return 1;
}

void CMixerFader::SetSliderPosition(int position)
{
    position_ = std::clamp(position, 0, static_cast<int>(std::max<long>(geometry_.steps, 0)));
}

void CMixerFader::SetHVSliderPos()
{
    if (Values().empty())
    {
        SetTrace("CMixerFader::SetHVSliderPos", "m_Value NULL.");
        return;
    }
    SetSliderPosition(PositionForValues(geometry_, Values(), balance_));
}

void CMixerFader::SetFaderValue()
{
    if (Values().empty())
    {
        SetTrace("CMixerFader::SetFaderValue", "m_Value NULL.");
        return;
    }
    ValuesForPosition(geometry_, position_, balance_, Values());
    SetMXControlValue();
}

void CMixerFader::SetPosition(int position)
{
    SetSliderPosition(position);
    SetFaderValue();
}

// Line steps reach the mixer through their closing SB_ENDSCROLL; other codes write nothing.
void CMixerFader::Scroll(int code)
{
    switch (code)
    {
    case SB_PAGEUP:
    case SB_PAGEDOWN:
    case SB_THUMBTRACK:
    case SB_ENDSCROLL:
        SetFaderValue();
        break;
    default:
        break;
    }
}

// False, with the slider unmoved, when unbound or the read fails.
bool CMixerFader::OnControlChange()
{
    if (!IsBound() || !GetMXControlValue()) return false;
    SetHVSliderPos();
    return true;
}
