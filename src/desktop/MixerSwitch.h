#pragma once
#include <cstddef>
#include <span>

#include "desktop/MixerBase.h"

// A check box bound to an on/off control of the mixer (mute, on/off) or to one item of a
// list control (the capture source). The check box is kept here as plain state; a window
// mirrors it.
class CMixerSwitch : public CMixerBase
{
public:
    // What a click on item does to the values. A switch (one value a channel) turns every
    // channel together. In a list (one value an item) the item flips; choosing an item of a
    // one-choice list lets go of the others, and clicking its chosen item keeps it chosen,
    // since such a list always has one. Returns the item's new state.
    static bool ValuesAfterClick(std::span<long> values, size_t item, bool list,
                                 bool multipleSelect);

    // UI thread. 1 bound (box enabled and showing the mixer's state), 0 not (box disabled).
    int Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType, int item = 0);
    // The box was clicked: the item flips, in the box and in the mixer.
    void OnClicked();
    // UI thread, after the change notice: true when the values could be read.
    bool OnControlChange();

    bool Enabled() const { return enabled_; }
    bool Checked() const { return checked_; }
    int Item() const { return item_; }

private:
    int item_ = 0;
    bool enabled_ = false;
    bool checked_ = false;
};
