#pragma once
#include "eq/EqualizerUnit.h"

#include <atomic>
#include <string>
#include <vector>

// Records what the unit asks its window to do.
class CRecordingEqView : public IEqualizerView
{
public:
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void Flash() override { ++flashes; }
    void ControlsChanged() override { ++controlUpdates; }
    void PostMasterSliderPosition(int position) override { masterSlider = position; }
    bool OutputMetersShown() const override { return expanded; }
    void FeedOutputMeter(int channel, int sample, bool eightBit) override
    {
        (channel == 0 ? leftMeter : rightMeter).push_back(sample);
        meterEightBit = eightBit;
    }

    std::vector<std::string> statuses;
    int flashes = 0;
    int controlUpdates = 0;
    std::atomic<int> masterSlider{-1};
    bool expanded = false;
    std::vector<int> leftMeter, rightMeter;
    bool meterEightBit = false;
};
