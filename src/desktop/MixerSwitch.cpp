#include "desktop/MixerSwitch.h"

#include <algorithm>

using namespace MixerTypes;

namespace
{
constexpr uint32_t kMultipleSelect = 0x01000000; // a list control of several choices
}

int CMixerSwitch::Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType,
                       int item)
{
    enabled_ = false;
    const uint32_t cls = ControlClass(controlType);
    if (cls != MIXERCONTROL_CT_CLASS_SWITCH && cls < MIXERCONTROL_CT_CLASS_LIST)
    {
        SetTrace("CMixerSwitch::Init", "Wrong control type: " + ControlTypeName(controlType));
        CloseMixer();
        return 0;
    }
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

void CMixerSwitch::OnClicked()
{
    if (!IsBound() || static_cast<size_t>(item_) >= Values().size())
    {
        SetTrace("CMixerSwitch::OnClicked", "Error: Did you call Init() first?");
        return;
    }
    const long next = Values()[static_cast<size_t>(item_)] ? 0 : 1;
    if (Control().flags & MIXERCONTROL_CONTROLF_MULTIPLE)
    {
        // A list of one choice: choosing an item lets go of the others.
        if (next && (Control().controlType & kMultipleSelect) == 0)
            std::fill(Values().begin(), Values().end(), 0);
        Values()[static_cast<size_t>(item_)] = next;
    }
    else
        // A switch of two channels turns both, so a mute never leaves one side playing.
        std::fill(Values().begin(), Values().end(), next);
    checked_ = next != 0;
    SetMXControlValue();
}

bool CMixerSwitch::OnControlChange()
{
    if (!IsBound() || !GetMXControlValue()) return false;
    if (static_cast<size_t>(item_) < Values().size())
        checked_ = Values()[static_cast<size_t>(item_)] != 0;
    return true;
}
