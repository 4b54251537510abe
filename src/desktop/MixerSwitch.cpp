/*
 * Binds a check box to one on/off control or to one item of a list control and keeps the box's
 * state in step with the mixer. Init binds and reads the first state, OnClicked applies
 * ValuesAfterClick and writes, and OnControlChange re-reads after a notice.
 */
#include "desktop/MixerSwitch.h"

#include <algorithm>

using namespace MixerTypes;

namespace
{
// The bit that sets MULTIPLESELECT and MIXER apart from SINGLESELECT and MUX among the list types.
constexpr uint32_t kMultipleSelect = 0x01000000; // a list control of several choices
}

int CMixerSwitch::Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType,
                       int item)
{
    enabled_ = false;
    const uint32_t cls = ControlClass(controlType);
    // Accepts the switch class and any class from the list class up; faders are refused.
    if (cls != MIXERCONTROL_CT_CLASS_SWITCH && cls < MIXERCONTROL_CT_CLASS_LIST)
    {
        SetTrace("CMixerSwitch::Init", "Wrong control type: " + ControlTypeName(controlType));
        CloseMixer();
        return 0;
    }
    // Switches always use value 0, the left channel.
    item_ = cls >= MIXERCONTROL_CT_CLASS_LIST ? item : 0;
    if (!CMixerBase::Init(destinationType, sourceType, controlType)) return 0;
    if ((Control().flags & MIXERCONTROL_CONTROLF_MULTIPLE) &&
        (item_ < 0 || static_cast<uint32_t>(item_) >= Control().items))
    {
        SetTrace("CMixerSwitch::Init", "Invalid control index passed: " + std::to_string(item_));
        CloseMixer();
        return 0;
    }
    if (GetMXControlValue())
    {
        enabled_ = true;
        checked_ = Values()[static_cast<size_t>(item_)] != 0;
    }
    return 1;
}

// Examples: switch {1,1}, item 0 gives {0,0}, false; one-choice list {0,1,0}, item 2 gives
// {0,0,1}; clicking item 1 keeps {0,1,0}, true; multiple {1,0,1}, item 0 gives {0,0,1}, false.
bool CMixerSwitch::ValuesAfterClick(std::span<long> values, size_t item, bool list,
                                    bool multipleSelect)
{
    if (item >= values.size()) return false;
    const long next = values[item] ? 0 : 1;
    if (!list)
    {
        // A switch of two channels turns both, so a mute never leaves one side playing.
        std::fill(values.begin(), values.end(), next);
        return next != 0;
    }
    if (multipleSelect)
    {
        values[item] = next;
        return next != 0;
    }
    std::fill(values.begin(), values.end(), 0);
    values[item] = 1;
    return true;
}

void CMixerSwitch::OnClicked()
{
    // Guards the index into Values() before any write.
    if (!IsBound() || static_cast<size_t>(item_) >= Values().size())
    {
        SetTrace("CMixerSwitch::OnClicked", "Error: Did you call Init() first?");
        return;
    }
    const bool list = (Control().flags & MIXERCONTROL_CONTROLF_MULTIPLE) != 0;
    checked_ = ValuesAfterClick(Values(), static_cast<size_t>(item_), list,
                                (Control().controlType & kMultipleSelect) != 0);
    SetMXControlValue();
    // A card's list holds one choice, whatever the control type promised: the box shows
    // what the card took.
    if (list) OnControlChange();
}

bool CMixerSwitch::OnControlChange()
{
    if (!IsBound() || !GetMXControlValue()) return false;
    if (static_cast<size_t>(item_) < Values().size())
        checked_ = Values()[static_cast<size_t>(item_)] != 0;
    return true;
}
