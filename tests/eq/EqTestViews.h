#pragma once
#include "eq/EqualizerUnit.h"

#include <string>
#include <vector>

// Records what the unit asks its window to do.
class CRecordingEqView : public IEqualizerView
{
public:
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void Flash() override { ++flashes; }
    void ControlsChanged() override { ++controlUpdates; }

    std::vector<std::string> statuses;
    int flashes = 0;
    int controlUpdates = 0;
};
