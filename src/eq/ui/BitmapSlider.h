#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

// A trackbar that paints itself over its parent's background picture: a thin slot along the
// channel and an elliptic knob cut from one of the program's textures. Vertical sliders run
// with the minimum at the top. It reports every change to its owner through Scrolled() with
// a trackbar's scroll codes: 5 while dragged, 8 at the end of a drag or key press, 10 while
// the pointer only hovers over it. The owner translates them into values for its engine.
// A double click is reported apart (DoubleClicked), for the owner to set a default.
class CBitmapSlider : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kThumbLength = 10; // along the channel
    static constexpr int kThumbAcross = 20;
    static constexpr int kChannelMargin = 3; // beyond the knob's travel at each end
    static constexpr int kPageStep = 10;
    // Scroll codes of Scrolled().
    static constexpr int kThumbTrack = 5;
    static constexpr int kEndScroll = 8;
    static constexpr int kHover = 10;

    // background: the fill colour without a picture; backgroundPicture: the parent's picture
    // in the parent's logical coordinates (not owned, may be null); knobType selects the
    // knob texture (1..5, anything else is 1).
    CBitmapSlider(QWidget* parent, int id, QColor background, const QImage* backgroundPicture,
                  int knobType, Qt::Orientation orientation = Qt::Vertical);

    int Id() const { return id_; }
    int KnobType() const { return knobType_; }

    void SetRange(int minimum, int maximum);
    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    // Moves the knob and redraws; reports nothing (the owner set it).
    void SetPosition(int position);
    int Position() const { return pos_; }
    // True while the knob is held with the mouse.
    bool IsDragging() const { return captured_; }

    // Channel geometry along the slider's length (pixels from the top or left edge).
    int ChannelStart() const { return kThumbLength / 2 + kChannelMargin; }
    int ChannelEnd() const { return Length() - kChannelMargin; }
    // Where the knob's centre sits for a position, and the position under a pointer
    // coordinate along the channel (clamped to the range).
    int KnobCentre(int position) const;
    int PositionAt(int along) const;
    // The knob's ellipse in client coordinates.
    QRect KnobRect() const;

signals:
    void Scrolled(int scrollCode, int position);
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int Length() const { return orientation_ == Qt::Vertical ? height() : width(); }
    int Across() const { return orientation_ == Qt::Vertical ? width() : height(); }
    int Along(QPoint p) const { return orientation_ == Qt::Vertical ? p.y() : p.x(); }
    const QImage& Knob(qreal dpr, bool enabled);

    int id_;
    QColor background_;
    const QImage* backgroundPicture_;
    int knobType_;
    Qt::Orientation orientation_;
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    bool captured_ = false;
    QImage knob_; // the knob at its current size, built once per size and state
    QImage knobDisabled_;
};
