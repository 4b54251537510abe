/*
 * Builds the equalizer window around a CEqualizerUnit: band sliders, a master gain slider and five
 * compressor sliders, toggles, buttons, a profile list, readouts, a response curve, and two output
 * meters that stay hidden until the window is expanded. User actions run from slider and button
 * signals into the unit's setters, and AfterControl then redraws the readouts and the curve and
 * refreshes the profile's modified mark. The unit calls back into ControlsChanged, ShowStatus and
 * Flash, each checked for the GUI thread. Two timers pull the master position that the chain
 * leaves, and restore the caption after a status message.
 */
#include "eq/ui/EqualizerWindow.h"

#include "display/ui/GuiThread.h"
#include "display/ui/LevelMeter.h"
#include "display/ui/SkinPictures.h"
#include "eq/ui/BitmapSlider.h"
#include "eq/ui/EqEditorDialog.h"
#include "eq/ui/EqToggleButton.h"
#include "eq/ui/InputDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace
{
// Sliders are 24 by 100 pixels from y 25; band sliders stand 27 pixels apart and the six dials 33
// pixels apart.
constexpr int kSliderTop = 25;
constexpr int kSliderWidth = 24;
constexpr int kSliderHeight = 100;
constexpr int kBandStep = 27;
constexpr int kCompStep = 33;
constexpr int kFontPixels = 12;
constexpr int kLabelPixels = 10;
// The readouts: a row of values under the slider names, and their units below it.
constexpr int kReadoutTop = 150;
constexpr int kReadoutLine = 11;
constexpr QRgb kReadoutText = 0x9FE8FF;     // a light cyan, apart from the grey labels
constexpr QRgb kReadoutDisabled = 0xB4BAC2; // a band out of reach: grey, still legible
// Meters go two readout lines and 4 pixels below the readout top, pushed further down by the
// height their faces reach above their given point.
constexpr int kMeterPlace = kReadoutTop + 2 * kReadoutLine + 4 + CLevelMeter::kAboveGivenPoint;
constexpr QRgb kCurveFace = 0x101418;
constexpr QRgb kCurveGrid = 0x39424C;
constexpr QRgb kCurveLine = 0x9FE8FF;
constexpr QRgb kCurveOff = 0x7A828C; // the curve while the unit does not shape the sound
// The curve panel: beyond Peak Level's MAX/MIN, as high as the sliders.
constexpr int kCurveGap = 32;
// The curve panel is 168 by 96 pixels. It spans 20 Hz to 20 kHz, or less when half the sample rate
// is lower.
constexpr int kCurveWidth = 168;
constexpr int kCurveTop = 27;
constexpr int kCurveHeight = 96;
constexpr int kCurveRightMargin = 10;
constexpr double kCurveLowHz = 20.0;
constexpr double kCurveHighHz = 20000.0;

// Builds a rectangle from an exclusive right and bottom edge: Ltrb(20, 8, 75, 25) is 55 by 17
// pixels.
QRect Ltrb(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Turns "\r\n" into "\n" so that drawText breaks the label into lines.
QString Lines(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
} // namespace

std::vector<QRect> CEqualizerWindow::SliderRects(int bandCount)
{
    // The result has bandCount rectangles for the bands, then six for the dials; the master slider
    // is always at index bandCount.
    bandCount = std::clamp(bandCount, 1, EqProfile::kMaxBands);
    std::vector<QRect> rects;
    for (int i = 0; i < bandCount; ++i)
        rects.emplace_back(20 + kBandStep * i, kSliderTop, kSliderWidth, kSliderHeight);
    // The dials start after at least kMinLayoutBands band places, so a profile with fewer bands
    // keeps the dials where they were. With 10 bands and kMinLayoutBands no larger than 10, the
    // master's left edge is 20 + 270 + 6 = 296.
    int left = 20 + kBandStep * std::max(bandCount, kMinLayoutBands) + 6;
    for (int i = 0; i < 6; ++i)
    {
        rects.emplace_back(left, kSliderTop, kSliderWidth, kSliderHeight);
        left += kCompStep;
    }
    return rects;
}

QSize CEqualizerWindow::WindowSize(int bandCount)
{
    // The width reaches past the curve panel by its right margin; the height is the collapsed one,
    // and ToggleExpanded adds to it later.
    return QSize(CurveRect(bandCount).right() + 1 + kCurveRightMargin, kCollapsedHeight);
}

QRect CEqualizerWindow::CurveRect(int bandCount)
{
    // The curve panel starts kCurveGap pixels past the last slider, Peak Level, which leaves room
    // for its MAX and MIN labels.
    return QRect(SliderRects(bandCount).back().right() + 1 + kCurveGap, kCurveTop, kCurveWidth,
                 kCurveHeight);
}

CEqualizerWindow::CEqualizerWindow(CEqualizerUnit& unit, QWidget* parent, bool initProfiles)
    : QWidget(parent, Qt::Tool), unit_(unit)
{
    setWindowTitle(QString::fromUtf8(kEqWindowCaption));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(kFontPixels);
    setFont(f);

    // Clamped the same way as in SliderRects, so rects has n band entries followed by the six
    // dials.
    const int n = std::clamp(unit_.GetProfile().bandCount, 1, EqProfile::kMaxBands);
    const QSize size = WindowSize(n);
    // The background is made as tall as the expanded window, so expanding never needs a new
    // picture; sliders and buttons keep a pointer to background_ and paint from it.
    background_ = CSkinPictures::WindowBackground(QSize(size.width(), kCollapsedHeight + kExpandBy),
                                                  devicePixelRatioF());
    const QColor face(CSkinPictures::kDialogFace);

    const auto rects = SliderRects(n);
    for (int i = 0; i < n; ++i)
    {
        // Knob types: 1 for bands, 3 for the master slider, 2 for the compressor sliders.
        auto* s = MakeSlider(kBandSliderId + i, rects[static_cast<size_t>(i)], 1);
        connect(s, &CBitmapSlider::Scrolled, this,
                [this, i](int code, int pos)
                {
                    // Dragging waits briefly for the unit; the drag's end waits longer.
                    if (code == CBitmapSlider::kHover)
                    {
                        // Hovering changes nothing; it only has the unit show the band's status.
                        unit_.ShowBandStatus(i);
                        return;
                    }
                    // kThumbTrack (5) means a drag is still going, which gets the short wait; the
                    // end of a drag or a key press (8) gets the settle wait.
                    unit_.SetBandPosition(i, pos,
                                          code == CBitmapSlider::kThumbTrack
                                              ? CEqualizerUnit::kBandDragWait
                                              : CEqualizerUnit::kBandSettleWait);
                    AfterControl(true);
                });
        connect(s, &CBitmapSlider::DoubleClicked, this,
                [this, i, s]
                {
                    // After the reset the slider shows the position the unit holds, read back from
                    // the unit rather than taken as kCenterPosition.
                    unit_.SetBandPosition(i, EqProfile::kCenterPosition);
                    s->SetPosition(unit_.GetControlPositions().band[static_cast<size_t>(i)]);
                    AfterControl(true);
                });
        bands_.push_back(s);
    }
    // rects[n] is the master slider's place, because the band rectangles come first.
    const QRect masterRect = rects[static_cast<size_t>(n)];
    master_ = MakeSlider(kMasterId, masterRect, 3);
    master_->setAccessibleName(QStringLiteral("Master Gain"));
    connect(master_, &CBitmapSlider::Scrolled, this,
            [this](int code, int pos)
            {
                if (code == CBitmapSlider::kHover) return;
                unit_.SetMasterGainPosition(pos);
                AfterControl(false);
            });
    // ids, setters and names run in the same order as the index k: gain, depth, attack, release,
    // peak level. The dials table below and SetDialsFromUnit rely on that same order.
    const int compIds[5] = {kCompGainId, kCompDepthId, kAttackId, kReleaseId, kPeakLevelId};
    using Setter = void (CEqualizerUnit::*)(int);
    const Setter setters[5] = {
        &CEqualizerUnit::SetCompGainPosition, &CEqualizerUnit::SetCompDepthPosition,
        &CEqualizerUnit::SetAttackPosition, &CEqualizerUnit::SetReleasePosition,
        &CEqualizerUnit::SetPeakLevelPosition};
    for (size_t k = 0; k < 5; ++k)
    {
        comp_[k] = MakeSlider(compIds[k], rects[static_cast<size_t>(n) + 1 + k], 2);
        static const char* const kCompNames[5] = {"Comp Gain", "Comp Depth", "Attack", "Release",
                                                  "Peak Level"};
        comp_[k]->setAccessibleName(QString::fromUtf8(kCompNames[k]));
        const Setter set = setters[k];
        connect(comp_[k], &CBitmapSlider::Scrolled, this,
                [this, set](int code, int pos)
                {
                    // Hovering over a dial changes nothing in the unit.
                    if (code == CBitmapSlider::kHover) return;
                    (unit_.*set)(pos);
                    AfterControl(false);
                });
    }
    // A double click sets a dial back to the value a new profile has.
    const std::pair<CBitmapSlider*, EqDial> dials[] = {
        {master_, EqDial::Master},  {comp_[0], EqDial::CompGain}, {comp_[1], EqDial::CompDepth},
        {comp_[2], EqDial::Attack}, {comp_[3], EqDial::Release},  {comp_[4], EqDial::PeakLevel}};
    for (const auto& [slider, dial] : dials)
        connect(slider, &CBitmapSlider::DoubleClicked, this,
                [this, dial = dial]
                {
                    // After the default is set, all six dials are read back from the unit, not
                    // only the one clicked.
                    unit_.SetDialToDefault(dial);
                    SetDialsFromUnit();
                    AfterControl(false);
                });
    // Kept as a member because paint, RefreshCurve and AfterControl all need it.
    curveRect_ = CurveRect(n);
    setFixedSize(size);

    list_ = new QComboBox(this);
    list_->setGeometry(80, 6, 120, 19);
    list_->setMaxVisibleItems(8);
    list_->setStyleSheet(
        QStringLiteral("QComboBox { background: #282828; color: #d8dce2; border: 1px solid #000; "
                       "padding-left: 3px; font: 11px Arial; }"
                       "QComboBox QAbstractItemView { background: #282828; color: #d8dce2; "
                       "selection-background-color: #505a66; }"));
    // activated comes only from a user's choice, never from FillProfileList's setCurrentIndex, so
    // loading a profile cannot start itself again.
    connect(list_, &QComboBox::activated, this,
            [this](int index)
            {
                // A slider's "Gain: ..." belongs to the record being left; what the load says
                // (if anything) replaces the caption again.
                setWindowTitle(QString::fromUtf8(kEqWindowCaption));
                // Resets the status countdown, so a message the load shows stays up for its full
                // time.
                statusTicks_ = 0;
                unit_.OnProfileSelected(index);
                // The profile just loaded may have a different set of usable bands.
                UpdateBandEnabling();
                update();
            });

    // Both factories append to buttons_, which is where ButtonById looks.
    auto toggle = [&](int id, const char* caption, int style, QRect at)
    {
        auto* b =
            new CEqToggleButton(this, id, QString::fromUtf8(caption), face, &background_, style);
        b->setGeometry(at);
        buttons_.push_back(b);
        return b;
    };
    auto push = [&](int id, const char* caption, int style, QRect at)
    {
        auto* b = new CSkinButton(this, id, QString::fromUtf8(caption), face, &background_, style);
        b->setGeometry(at);
        buttons_.push_back(b);
        return b;
    };
    // LIM sits above the master slider, starting 6 pixels to its left.
    lim_ = toggle(kLimId, "LIM", 1, Ltrb(masterRect.left() - 6, 8, masterRect.left() + 44, 25));
    // The limiter starts on in both the button and the unit; ControlsChanged at the end of the
    // constructor then shows the unit's positions.
    lim_->SetOn(1);
    unit_.SetLimiterEnabled(true);
    // The caption carries a leading space, so the accessible name is given without it.
    eq_ = toggle(kEqId, " EQ", 1, Ltrb(20, 8, 75, 25));
    eq_->setAccessibleName(QStringLiteral("EQ"));
    compButton_ = toggle(kCompId, "COMP", 2, Ltrb(500, 8, 560, 25));
    auto* post = push(kPostId, "POST", 1, Ltrb(590, 8, 640, 25));
    auto* save = push(kSaveId, "Save", 1, Ltrb(210, 8, 260, 25));
    auto* edit = push(kEditId, "Edit", 1, Ltrb(265, 8, 315, 25));
    auto* create = push(kNewId, "New", 1, Ltrb(320, 8, 370, 25));
    auto* reset = push(kResetId, "Reset", 5, Ltrb(373, 8, 423, 25));
    // A/B sits above the curve panel and reaches down to the slider top.
    bypass_ =
        toggle(kBypassId, "A/B", 1, Ltrb(curveRect_.left(), 8, curveRect_.left() + 50, kSliderTop));
    bypass_->setToolTip(QStringLiteral("Bypass: hear the sound without the equalizer unit"));
    WireSwitch(lim_, &CEqualizerUnit::SetLimiterEnabled);
    WireSwitch(compButton_, &CEqualizerUnit::SetCompressorEnabled);
    WireSwitch(eq_, &CEqualizerUnit::SetEqEnabled);
    WireSwitch(bypass_, &CEqualizerUnit::SetBypass);
    // POST does not change the sound; it expands or collapses the window.
    connect(post, &QAbstractButton::clicked, this, &CEqualizerWindow::ToggleExpanded);
    connect(save, &QAbstractButton::clicked, this, [this] { unit_.SaveProfile(); });
    connect(edit, &QAbstractButton::clicked, this, &CEqualizerWindow::EditDialog);
    connect(create, &QAbstractButton::clicked, this, &CEqualizerWindow::NewProfileDialog);
    connect(reset, &QAbstractButton::clicked, this, [this] { unit_.ResetBands(); });

    // The meters show the unit's output meters, which the chain feeds while they are shown.
    // Their faces reach above their place, so they start below the readouts' units.
    leftMeter_ =
        new CLevelMeter(this, QPoint(90, kMeterPlace), kLeftMeterId, &unit_.OutputMeter(0));
    rightMeter_ =
        new CLevelMeter(this, QPoint(330, kMeterPlace), kRightMeterId, &unit_.OutputMeter(1));
    leftMeter_->SetBlockLength(CEqualizerUnit::kBlockLength);
    rightMeter_->SetBlockLength(CEqualizerUnit::kBlockLength);
    leftMeter_->hide();
    rightMeter_->hide();

    pullTimer_ = new QTimer(this);
    connect(pullTimer_, &QTimer::timeout, this, &CEqualizerWindow::PullFromUnit);
    pullTimer_->start(kPullMs);
    statusTimer_ = new QTimer(this);
    connect(statusTimer_, &QTimer::timeout, this, &CEqualizerWindow::StatusTick);
    statusTimer_->start(kStatusTickMs);

    // The view is registered before InitProfiles, so any call the unit makes to its view while
    // loading finds this window.
    unit_.SetView(this);
    if (initProfiles) unit_.InitProfiles();
    FillProfileList();
    // Sets every control, the profile list and the curve from the unit once, after all widgets
    // exist.
    ControlsChanged();
}

CEqualizerWindow::~CEqualizerWindow()
{
    // Stops the meters being fed and unregisters the view, so the unit no longer calls a destroyed
    // window.
    unit_.SetOutputMetersShown(false);
    unit_.SetView(nullptr);
}

CBitmapSlider* CEqualizerWindow::MakeSlider(int id, QRect at, int knobType)
{
    auto* s =
        new CBitmapSlider(this, id, QColor(CSkinPictures::kDialogFace), &background_, knobType);
    // Every slider runs from 0 to 100 and starts at 50 until ControlsChanged sets it from the
    // unit.
    s->SetRange(0, 100);
    s->SetPosition(50);
    s->setGeometry(at);
    return s;
}

CBitmapSlider* CEqualizerWindow::SliderById(int id) const
{
    // Band ids are resolved by offset, then the master id, then a scan of the compressor sliders;
    // any other id gives nullptr.
    if (id >= kBandSliderId && id < kBandSliderId + BandSliderCount())
        return bands_[static_cast<size_t>(id - kBandSliderId)];
    if (id == kMasterId) return master_;
    for (auto* s : comp_)
        if (s->Id() == id) return s;
    return nullptr;
}

CSkinButton* CEqualizerWindow::ButtonById(int id) const
{
    for (auto* b : buttons_)
        if (b->Id() == id) return b;
    return nullptr;
}

void CEqualizerWindow::FillProfileList()
{
    // The list sends no signals while it is cleared and rebuilt.
    const QSignalBlocker block(list_);
    list_->clear();
    // The entry's data is the profile's name; its text may carry the mark of changes.
    for (const auto& name : unit_.GetProfileNames())
        list_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // Matches the stored name exactly and with case, not the shown text, which may carry the
    // modified mark. findData returns -1 when nothing matches, which leaves no entry selected.
    const int selected = list_->findData(QString::fromStdString(unit_.GetSelectedProfileName()),
                                         Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    list_->setCurrentIndex(selected);
    RefreshProfileMark();
}

void CEqualizerWindow::RefreshProfileMark()
{
    const int i = list_->currentIndex();
    // With no selection there is no entry to mark.
    if (i < 0) return;
    const QString name = list_->itemData(i).toString();
    const QString shown = unit_.IsModified() ? name + QString::fromUtf8(kModifiedMark) : name;
    // The text is set only when it changes, since the pull timer calls this method over and over.
    if (list_->itemText(i) != shown) list_->setItemText(i, shown);
}

void CEqualizerWindow::AfterControl(bool bandsMoved)
{
    RefreshProfileMark();
    // Only band moves change the curve's shape; the curve area is still redrawn because its
    // BYPASSED and EQ OFF labels follow the switches.
    if (bandsMoved) RefreshCurve();
    update(ReadoutStrip());
    update(curveRect_);
}

QRect CEqualizerWindow::ReadoutStrip() const
{
    // Covers both readout lines, the values and their units below.
    return QRect(0, kReadoutTop, width(), 2 * kReadoutLine + 2);
}

void CEqualizerWindow::RefreshCurve()
{
    // Log-spaced, one point per pixel column, up to half the rate; the unit evaluates its
    // designed filter there.
    const int rate = unit_.GetSampleRate();
    // Half the sample rate, capped at 20 kHz: 44100 gives 20000, 22050 gives 11025, and a rate of
    // 0 or below gives 20000.
    const double high = std::min(kCurveHighHz, rate > 0 ? rate / 2.0 : kCurveHighHz);
    // One point for each inner pixel column: 166 for the 168-pixel panel. At least 2 points, so
    // the divisor below is never 0.
    const int points = curveRect_.width() - 2;
    curveHz_.resize(static_cast<size_t>(std::max(points, 2)));
    const double span = std::log(high / kCurveLowHz);
    // Point 0 is at 20 Hz and the last point at high, spaced evenly on a log scale in between.
    for (size_t k = 0; k < curveHz_.size(); ++k)
        curveHz_[k] = kCurveLowHz * std::exp(span * static_cast<double>(k) /
                                             static_cast<double>(curveHz_.size() - 1));
    std::vector<double> db = unit_.ResponseDb(curveHz_);
    // A unit busy for longer than its wait keeps the curve it had.
    if (db.size() == curveHz_.size()) curveDb_ = std::move(db);
    update(curveRect_);
}

EqReadout CEqualizerWindow::ReadoutOf(int sliderId) const
{
    // A copy of the profile is taken on every call.
    const EqProfile rec = unit_.GetProfile();
    if (sliderId >= kBandSliderId && sliderId < kBandSliderId + BandSliderCount())
    {
        const auto band = static_cast<size_t>(sliderId - kBandSliderId);
        // A band slider beyond the record's bands gets an empty readout.
        if (static_cast<int>(band) >= rec.bandCount) return {};
        return BandGainReadout(rec.rangeDb, rec.bandPosition[band]);
    }
    switch (sliderId)
    {
    case kMasterId:
        return GainReadout(rec.masterGain);
    case kCompGainId:
        return GainReadout(rec.compMaxGain);
    case kCompDepthId:
        return GainReadout(rec.compDepth);
    case kAttackId:
        return TimeReadout(rec.attackSeconds);
    case kReleaseId:
        return TimeReadout(rec.releaseSeconds);
    case kPeakLevelId:
        return GainReadout(rec.compPeakLevel);
    default:
        return {};
    }
}

void CEqualizerWindow::RestoreLastProfile(const std::string& name)
{
    // Names of zero or one character are ignored.
    if (name.size() <= 1) return;
    unit_.SelectProfileByName(name);
    FillProfileList();
}

void CEqualizerWindow::UpdateBandEnabling()
{
    for (int i = 0; i < BandSliderCount(); ++i)
        bands_[static_cast<size_t>(i)]->setEnabled(unit_.IsBandEnabled(i));
}

void CEqualizerWindow::ControlsChanged()
{
    // Called by the unit, so it checks that it runs on the GUI thread.
    RequireGuiThread("CEqualizerWindow::ControlsChanged");
    const EqControlPositions c = unit_.GetControlPositions();
    const EqProfile rec = unit_.GetProfile();
    for (int i = 0; i < BandSliderCount(); ++i)
    {
        // A screen reader names a band by its centre frequency, which follows the profile.
        if (i < rec.bandCount)
            bands_[static_cast<size_t>(i)]->setAccessibleName(
                QStringLiteral("%1 Hz").arg(rec.bandFrequency[static_cast<size_t>(i)]));
        // Sliders beyond a loaded record's bands rest at 0 dB and stay disabled.
        const bool used = i < c.bandCount;
        // A band slider the control positions do not cover rests at the centre, which is 0 dB.
        bands_[static_cast<size_t>(i)]->SetPosition(used ? c.band[static_cast<size_t>(i)]
                                                         : EqProfile::kCenterPosition);
    }
    SetDialsFromUnit();
    lim_->SetOn(c.limiter);
    compButton_->SetOn(c.compressor);
    eq_->SetOn(c.eq);
    bypass_->SetOn(unit_.IsBypassed());
    FillProfileList();
    UpdateBandEnabling();
    // Runs after UpdateBandEnabling, so sliders beyond the control positions' band count stay
    // disabled whatever the unit reports for them.
    for (int i = c.bandCount; i < BandSliderCount(); ++i)
        bands_[static_cast<size_t>(i)]->setEnabled(false);
    // New band positions, or a new sample rate, need a new curve.
    RefreshCurve();
    update();
}

void CEqualizerWindow::WireSwitch(CEqToggleButton* button, void (CEqualizerUnit::*set)(bool))
{
    connect(button, &QAbstractButton::clicked, this,
            [this, button, set]
            {
                // The button's own handler has flipped its state already.
                const bool on = button->IsOn() != 0;
                CEqualizerUnit& unit = unit_;
                (unit.*set)(on);
                AfterControl(false);
            });
}

void CEqualizerWindow::SetDialsFromUnit()
{
    const EqControlPositions c = unit_.GetControlPositions();
    master_->SetPosition(c.master);
    comp_[0]->SetPosition(c.compGain);
    comp_[1]->SetPosition(c.compDepth);
    comp_[2]->SetPosition(c.attack);
    comp_[3]->SetPosition(c.release);
    comp_[4]->SetPosition(c.peakLevel);
}

void CEqualizerWindow::ShowStatus(const std::string& text)
{
    RequireGuiThread("CEqualizerWindow::ShowStatus");
    setWindowTitle(QString::fromStdString(text));
    statusTicks_ = 0;
}

void CEqualizerWindow::StatusTick()
{
    if (++statusTicks_ >= kStatusTicks)
    {
        statusTicks_ = 0;
        setWindowTitle(QString::fromUtf8(kEqWindowCaption));
    }
}

void CEqualizerWindow::Flash()
{
    RequireGuiThread("CEqualizerWindow::Flash");
    // Every save ends here, also New's, whose name may be a new entry.
    FillProfileList();
    QApplication::alert(this, 500);
}

void CEqualizerWindow::PullFromUnit()
{
    RequireGuiThread("CEqualizerWindow::PullFromUnit");
    // The chain leaves the master position after every block; the limiter may have lowered
    // it. A knob held by the user is not pulled away from under the pointer.
    const int p = unit_.TakeMasterSliderPosition();
    // When the chain has left no new position, only the profile mark is refreshed.
    if (p == CEqualizerUnit::kNoMasterPosition) return RefreshProfileMark();
    // A knob held by the user is not moved under the pointer, and SetPosition reports nothing back
    // to the unit.
    if (!master_->IsDragging() && p != master_->Position())
        master_->SetPosition(p); // no notification back to the unit
    // The limiter moves the gain in steps finer than the slider's.
    const std::string shown = ReadoutOf(kMasterId).value;
    // Compares the readout text rather than the position, because the limiter's steps can change
    // the text while the slider position stays the same; the strip is redrawn only when the text
    // changes.
    if (shown != masterReadout_)
    {
        masterReadout_ = shown;
        update(ReadoutStrip());
    }
    // Changes made without the window (a remote command, a profile loaded elsewhere).
    RefreshProfileMark();
}

void CEqualizerWindow::ToggleExpanded()
{
    // At a height of 200 or more the window collapses; otherwise it grows by kExpandBy.
    const int h = height() >= 200 ? kCollapsedHeight : height() + kExpandBy;
    setFixedSize(width(), h);
    ShowMetersByHeight();
}

void CEqualizerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ShowMetersByHeight();
}

void CEqualizerWindow::ShowMetersByHeight()
{
    // The meters show, and the unit feeds them, only while the window is taller than 200 pixels.
    const bool shown = height() > 200;
    leftMeter_->setVisible(shown);
    rightMeter_->setVisible(shown);
    unit_.SetOutputMetersShown(shown);
}

void CEqualizerWindow::NewProfileDialog()
{
    CInputDialog dialog(this, QStringLiteral("New Equalization Profile"),
                        QStringLiteral("Enter the name of the\r\nnew equalization profile."));
    if (dialog.exec() != QDialog::Accepted) return;
    // The new name may be a new entry, so the list is rebuilt.
    unit_.NewProfile(dialog.Text().toStdString());
    FillProfileList();
}

void CEqualizerWindow::EditDialog()
{
    CEqEditorDialog dialog(unit_.GetProfile(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The edit may change the band count, the frequencies and the range, so band enabling and the
    // whole face are refreshed.
    unit_.ApplyEdit(dialog.Record());
    UpdateBandEnabling();
    update();
}

void CEqualizerWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // WA_OpaquePaintEvent means Qt does not erase first, so the background image must cover the
    // whole window.
    p.drawImage(QPoint(0, 0), background_);
    p.setPen(QColor(CSkinPictures::kLabelText));
    const EqProfile rec = unit_.GetProfile();
    const QString range = QString::number(rec.rangeDb);
    QFont scale = font();
    scale.setPixelSize(10);
    p.setFont(scale);
    // The scale sits in the 19-pixel column left of the first band slider: +range at the top, 0 in
    // the middle, -range at the bottom.
    p.drawText(Ltrb(0, 27, 19, 47), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+") + range);
    p.drawText(Ltrb(0, 64, 19, 84), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    p.drawText(Ltrb(0, 107, 19, 127), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("-") + range);

    QFont small = font();
    small.setPixelSize(10);
    small.setStretch(QFont::SemiCondensed); // "Release" fits its 33-pixel slot
    p.setFont(small);
    auto under = [&](const QWidget* w, const QString& text)
    {
        const QRect g = w->geometry();
        p.drawText(QRect(g.left() - 4, g.bottom() + 1, g.width() + 8, 24),
                   Qt::AlignHCenter | Qt::AlignTop, text);
    };
    // Stops at whichever count is smaller, the slider count or the record's bands.
    for (int i = 0; i < BandSliderCount() && i < rec.bandCount; ++i)
    {
        const int hz = rec.bandFrequency[static_cast<size_t>(i)];
        under(bands_[static_cast<size_t>(i)],
              hz < 1000 ? QString::number(hz)
                        : QString::number(hz * 0.001, 'f', 1) + QStringLiteral("k"));
    }
    under(master_, Lines("Master\r\nGain"));
    under(comp_[0], Lines("Comp\r\nGain"));
    under(comp_[1], Lines("Comp\r\nDepth"));
    under(comp_[2], Lines("Attack"));
    under(comp_[3], Lines("Release"));
    under(comp_[4], Lines("Peak\r\nLevel"));

    // The readouts: values in light cyan in one row, their units in the label grey below.
    const QColor readout(kReadoutText);
    const QColor label(CSkinPictures::kLabelText);
    auto readoutUnder = [&](const CBitmapSlider* s, const EqReadout& r, bool withUnit)
    {
        const QRect g = s->geometry();
        // The row is 10 pixels wider than the slider, so longer values stay centred under it.
        const QRect row(g.left() - 5, kReadoutTop, g.width() + 10, kReadoutLine + 1);
        // A disabled slider's value is drawn in grey.
        p.setPen(s->isEnabled() ? readout : QColor(kReadoutDisabled));
        p.drawText(row, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(r.value));
        if (!withUnit) return;
        p.setPen(label);
        p.drawText(row.translated(0, kReadoutLine), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromStdString(r.unit));
    };
    for (int i = 0; i < BandSliderCount() && i < rec.bandCount; ++i)
        readoutUnder(bands_[static_cast<size_t>(i)], ReadoutOf(kBandSliderId + i), false);
    // The bands' unit once, in the scale's column.
    p.setPen(label);
    // Band readouts leave out their unit; "dB" appears once, in the scale's column.
    p.drawText(QRect(0, kReadoutTop, 19, kReadoutLine + 1), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("dB"));
    readoutUnder(master_, ReadoutOf(kMasterId), true);
    for (const CBitmapSlider* s : comp_)
        readoutUnder(s, ReadoutOf(s->Id()), true);

    const QRect peak = comp_[4]->geometry();
    // MAX and MIN mark the top and bottom of Peak Level's travel, just to its right.
    p.drawText(QRect(peak.right() + 1, peak.top(), 25, 25), Qt::AlignCenter, QStringLiteral("MAX"));
    p.drawText(Ltrb(peak.right() + 1, peak.bottom() + 1 - 20, peak.right() + 26, peak.bottom() + 6),
               Qt::AlignCenter, QStringLiteral("MIN"));
    // The meter captions are drawn only while the meters are shown.
    if (leftMeter_->isVisible())
    {
        for (const CLevelMeter* m : {leftMeter_, rightMeter_})
        {
            const QRect g = m->geometry();
            p.drawText(QRect(g.left(), g.bottom() + 1, g.width(), 18), Qt::AlignCenter,
                       m == leftMeter_ ? QStringLiteral("Left Output Level")
                                       : QStringLiteral("Right Output Level"));
        }
    }
    PaintCurve(p, rec);
}

void CEqualizerWindow::PaintCurve(QPainter& p, const EqProfile& rec)
{
    const QRect r = curveRect_;
    p.fillRect(r, QColor(kCurveFace));
    p.setPen(QColor(Qt::black));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QRect inner = r.adjusted(1, 1, -1, -1);
    // Before any RefreshCurve there are no points, so only the frame is drawn.
    if (curveHz_.size() < 2) return;

    // dB from the top to the bottom: the sliders' range and a little more for the ripple.
    const double reach = std::max(3, rec.rangeDb) * 1.15;
    auto yOf = [&](double db)
    {
        // db = +reach maps to the top row and -reach to the bottom row, so 0 dB lands in the
        // middle; values beyond reach are clamped to the edges.
        const double t = (reach - std::clamp(db, -reach, reach)) / (2.0 * reach);
        return inner.top() + t * (inner.height() - 1);
    };
    const double lowHz = curveHz_.front();
    const double span = std::log(curveHz_.back() / lowHz);
    // The first point maps to the left edge and the last to the right edge, on a log scale.
    auto xOf = [&](double hz)
    { return inner.left() + std::log(hz / lowHz) / span * (inner.width() - 1); };

    // Grid: 0 dB and half the range each way; the decades with their names below the panel.
    p.setPen(QColor(kCurveGrid));
    // Grid lines at half the range above and below 0 dB.
    for (double db : {rec.rangeDb / 2.0, -rec.rangeDb / 2.0})
        p.drawLine(QPointF(inner.left(), yOf(db)), QPointF(inner.right(), yOf(db)));
    QFont small = font();
    small.setPixelSize(kLabelPixels);
    p.setFont(small);
    const struct
    {
        double hz;
        const char* name;
    } decades[] = {{100.0, "100"}, {1000.0, "1k"}, {10000.0, "10k"}};
    for (const auto& d : decades)
    {
        // Decades at or beyond the panel's ends are skipped: with a top of 8000 Hz, the 10k line
        // is left out.
        if (d.hz <= lowHz || d.hz >= curveHz_.back()) continue;
        const double x = xOf(d.hz);
        p.setPen(QColor(kCurveGrid));
        p.drawLine(QPointF(x, inner.top()), QPointF(x, inner.bottom()));
        p.setPen(QColor(CSkinPictures::kLabelText));
        p.drawText(QRectF(x - 15, r.bottom() + 2, 30, kReadoutLine + 1),
                   Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(d.name));
    }
    p.setPen(QColor(CSkinPictures::kLabelText));
    // The panel's title goes in the readout row, level with the slider values.
    p.drawText(QRect(r.left(), kReadoutTop, r.width(), kReadoutLine + 1),
               Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Response  \u00b1%1 dB").arg(rec.rangeDb));
    p.setPen(QColor(0x5A, 0x66, 0x72));
    // The 0 dB line is drawn after the grid and lighter than it, so it stands out.
    p.drawLine(QPointF(inner.left(), yOf(0)), QPointF(inner.right(), yOf(0)));

    // The curve: dimmed while the unit leaves the sound as it is (EQ off or A/B bypass).
    const bool shaping = rec.eqEnabled != 0 && !unit_.IsBypassed();
    // The sizes match only once a curve has been computed for the current points.
    if (curveDb_.size() == curveHz_.size())
    {
        QPolygonF line;
        for (size_t k = 0; k < curveHz_.size(); ++k)
            line << QPointF(xOf(curveHz_[k]), yOf(curveDb_[k]));
        p.save();
        // The clip keeps the antialiased 1.5-pixel line off the frame.
        p.setClipRect(inner);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(shaping ? kCurveLine : kCurveOff), 1.5));
        p.drawPolyline(line);
        p.restore();
    }
    if (!shaping)
    {
        p.setPen(QColor(CEqToggleButton::kLitColour));
        p.drawText(inner.adjusted(4, 3, -4, -3), Qt::AlignRight | Qt::AlignTop,
                   unit_.IsBypassed() ? QStringLiteral("BYPASSED") : QStringLiteral("EQ OFF"));
    }
}

void CEqualizerWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Presses on child widgets stay with them, so only the bare background starts a drag of the
    // window.
    dragging_ = true;
    dragStart_ = event->globalPosition().toPoint();
    windowStart_ = pos();
    // The mouse grab keeps the moves coming while the pointer is outside the window.
    grabMouse();
}

void CEqualizerWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    // The window moves by the pointer's travel since the press, in global coordinates.
    move(windowStart_ + (event->globalPosition().toPoint() - dragStart_));
}

void CEqualizerWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    releaseMouse();
}

void CEqualizerWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides; the window lives as long as its owner.
    event->ignore();
    // The widget is only hidden, so its state and its registration with the unit remain.
    hide();
}

void CEqualizerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // VisibilityChanged carries every show and hide, including the hide that closing causes.
    emit VisibilityChanged(true);
}

void CEqualizerWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit VisibilityChanged(false);
}
