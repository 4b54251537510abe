#pragma once
#include <span>

#include "desktop/MixerBase.h"

// A slider bound to a fader control of the mixer (volume, bass, ...). The slider itself is
// kept here as plain state (range 0 ... steps, position, enabled); a window mirrors it. A
// vertical slider has its maximum at the top, where its position is 0, as a trackbar has.
class CMixerFader : public CMixerBase
{
public:
    enum Kind
    {
        MIXFAD_LEFT = 0,
        MIXFAD_RIGHT = 1,
        MIXFAD_MAIN = 2,
        MIXFAD_BALANCE = 3
    };
    // The scroll codes that move the mixer (line steps end with an end-of-scroll).
    enum ScrollCode
    {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
        SB_ENDSCROLL = 8
    };

    // What the arithmetic needs to know about the fader and its slider.
    struct Geometry
    {
        int kind = MIXFAD_MAIN;
        long range = 0;    // maximum - minimum
        long steps = 0;    // the slider's maximum
        long stepSize = 1; // range / steps
        bool vertical = true;
    };
    // Mixer -> slider: the slider position for these values (one or two channels, left
    // first); balance is updated from two channels whose larger value is above 0.
    static int PositionForValues(const Geometry& g, std::span<const long> values, double& balance);
    // Slider -> mixer: writes the values for a slider position (values holds the current
    // ones; the balance kind keeps their larger value).
    static void ValuesForPosition(const Geometry& g, int position, double balance,
                                  std::span<long> values);

    explicit CMixerFader(bool vertical = true) { geometry_.vertical = vertical; }

    // UI thread. Binds the fader; 1 bound (slider enabled at the mixer's position), 0 not
    // (slider disabled; Trace() says why).
    int Init(uint32_t destinationType, uint32_t sourceType, uint32_t controlType, int kind);
    void SetHVSliderPos();
    void SetFaderValue();
    // Sets the slider (clamped to its range) and the mixer.
    void SetPosition(int position);
    // Scroll notifications of the slider: the mixer follows page steps, dragging and the end.
    void HScroll(int code) { Scroll(code); }
    void VScroll(int code) { Scroll(code); }
    // UI thread, after the change notice: re-reads the mixer and moves the slider. True when
    // the values could be read (the window then mirrors Position()).
    bool OnControlChange();

    bool Enabled() const { return enabled_; }
    int Position() const { return position_; }
    int RangeMin() const { return 0; }
    int RangeMax() const { return static_cast<int>(geometry_.steps); }
    double Balance() const { return balance_; }
    const Geometry& FaderGeometry() const { return geometry_; }

private:
    void Scroll(int code);
    void SetSliderPosition(int position);

    Geometry geometry_;
    double balance_ = 0;
    int position_ = 0;
    bool enabled_ = false;
};
