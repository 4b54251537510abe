#pragma once
#include "eq/EqControls.h"
#include "eq/EqualizerUnit.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class CBitmapSlider;
class CEqToggleButton;
class CLevelMeter;
class CSkinButton;
class QComboBox;
class QTimer;

// The equalizer unit's window ("Graphic Equalizer"): one slider per band, the master gain and
// compressor sliders, the LIM/COMP/EQ toggles, the profile list with Save/Edit/New/Reset, and
// the two output meters shown below the fold by POST. The caption doubles as status line.
// Under every slider its value reads with its unit; beside the sliders a small curve shows
// the response of the equalizer filter as the unit designed it; A/B takes the unit out of
// the live path to compare; the profile's name carries a mark while it has unsaved changes.
// It renders and forwards; the unit does the work. Audio threads never reach the window: it
// pulls what the chain publishes in the unit (the master position, the output meters) on its
// own timer and meter threads.
class CEqualizerWindow : public QWidget, public IEqualizerView
{
    Q_OBJECT
public:
    // Control ids, as the unit's owner knows them.
    static constexpr int kBandSliderId = 1500;
    static constexpr int kMasterId = 1701, kLimId = 1702, kEqId = 1703, kListId = 1704;
    static constexpr int kSaveId = 1705, kNewId = 1706, kEditId = 1707, kResetId = 1708;
    static constexpr int kCompGainId = 1709, kCompDepthId = 1710, kAttackId = 1711;
    static constexpr int kReleaseId = 1712, kCompId = 1713, kPeakLevelId = 1714;
    static constexpr int kLeftMeterId = 1715, kRightMeterId = 1716, kPostId = 1717;
    static constexpr int kBypassId = 1718;

    static constexpr int kCollapsedHeight = 180;
    static constexpr int kExpandBy = 150;
    static constexpr int kStatusTickMs = 500;
    static constexpr int kStatusTicks = 10;
    static constexpr int kPullMs = 50; // the master slider follows the limiter this often
    // The top row of buttons is laid out for 15 bands; fewer bands keep that room free.
    static constexpr int kMinLayoutBands = 15;

    // Slider rectangles for a number of band sliders: bands 0..n-1, then master, Comp Gain,
    // Comp Depth, Attack, Release, Peak Level.
    static std::vector<QRect> SliderRects(int bandCount);
    // The collapsed window size for a number of band sliders.
    static QSize WindowSize(int bandCount);
    // The response curve's panel, right of the Peak Level slider.
    static QRect CurveRect(int bandCount);

    // The number of band sliders is fixed here, from the unit's record. Fills the profile
    // list (InitProfiles) unless initProfiles is false (the owner did it already).
    explicit CEqualizerWindow(CEqualizerUnit& unit, QWidget* parent = nullptr,
                              bool initProfiles = true);
    ~CEqualizerWindow() override;

    int BandSliderCount() const { return static_cast<int>(bands_.size()); }
    CBitmapSlider* BandSlider(int band) const { return bands_.at(static_cast<size_t>(band)); }
    CBitmapSlider* SliderById(int id) const;
    CSkinButton* ButtonById(int id) const;
    QComboBox* ProfileList() const { return list_; }
    CLevelMeter* Meter(int channel) const { return channel == 0 ? leftMeter_ : rightMeter_; }
    bool IsExpanded() const { return height() >= 200; }

    // What reads under the slider with this id (as painted), from the unit's record.
    EqReadout ReadoutOf(int sliderId) const;
    // The response curve as painted: frequencies in Hz and the unit's gains there in dB.
    const std::vector<double>& CurveFrequencies() const { return curveHz_; }
    const std::vector<double>& CurveDb() const { return curveDb_; }

    // Start-up: the profile stored as LastEqProfile, when it is longer than one character
    // and in the list; anything else keeps the first profile.
    void RestoreLastProfile(const std::string& name);
    // Start-up: the stored EQWindowPosition's corner; the window keeps its own size.
    void PlaceAt(QPoint topLeft) { move(topLeft); }

    // POST: expands by 150 pixels or collapses back to 180.
    void ToggleExpanded();
    // The dialogs behind New and Edit (modal).
    void NewProfileDialog();
    void EditDialog();

    // ---- IEqualizerView ----
    void ShowStatus(const std::string& text) override;
    void Flash() override;
    void ControlsChanged() override;

    // GUI thread, on the pull timer: takes what the chain published (for tests that pump by
    // hand).
    void PullFromUnit();

signals:
    // Shown or hidden, by its owner or by its own close button.
    void VisibilityChanged(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CBitmapSlider* MakeSlider(int id, QRect at, int knobType);
    void FillProfileList();
    void UpdateBandEnabling();
    void StatusTick();
    void ShowMetersByHeight();
    // After a control worked the unit: the mark on the name, the readouts and the curve.
    void AfterControl(bool bandsMoved);
    void SetDialsFromUnit();
    // A toggle's click sets its switch in the unit.
    void WireSwitch(CEqToggleButton* button, void (CEqualizerUnit::*set)(bool));
    void RefreshProfileMark();
    void RefreshCurve();
    QRect ReadoutStrip() const;
    void PaintCurve(QPainter& p, const EqProfile& rec);

    CEqualizerUnit& unit_;
    QImage background_; // covers the expanded window
    std::vector<CBitmapSlider*> bands_;
    CBitmapSlider* master_ = nullptr;
    std::array<CBitmapSlider*, 5> comp_{}; // Comp Gain, Comp Depth, Attack, Release, Peak Level
    CEqToggleButton* lim_ = nullptr;
    CEqToggleButton* compButton_ = nullptr;
    CEqToggleButton* eq_ = nullptr;
    CEqToggleButton* bypass_ = nullptr;
    QRect curveRect_;
    std::vector<double> curveHz_;
    std::vector<double> curveDb_;
    std::string masterReadout_; // the master's readout last painted
    std::vector<CSkinButton*> buttons_;
    QComboBox* list_ = nullptr;
    CLevelMeter* leftMeter_ = nullptr;
    CLevelMeter* rightMeter_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    QTimer* pullTimer_ = nullptr;
    int statusTicks_ = 0;
    bool dragging_ = false;
    QPoint dragStart_;
    QPoint windowStart_;
};
