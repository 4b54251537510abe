#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPainterPath>

// A push button drawn as a textured capsule with a centred black caption, laid over its
// parent's background picture so that the corners outside the capsule show the window behind.
// It sinks by kPressOffset pixels while pressed; disabled, its caption is engraved in grey and
// the capsule darkens to three quarters.
// Keyboard, focus and clicks are QAbstractButton's; a click emits clicked() on release.
class CSkinButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kPressOffset = 2;
    static constexpr int kCaptionPixelSize = 11;       // "arial" in a cell about 14 pixels high
    static constexpr QRgb kDisabledCaption = 0x8A8D92; // engraved grey, before the darkening

    // background: the colour used when there is no picture. backgroundPicture: the parent's
    // background picture in the parent's logical coordinates, not owned (may be null).
    CSkinButton(QWidget* parent, int id, const QString& caption, QColor background,
                const QImage* backgroundPicture, int style);

    int Id() const { return id_; }
    int Style() const { return style_; }
    void SetBackgroundPicture(const QImage* picture);

    // The capsule for a client size, moved right and down by offset pixels.
    static QPainterPath Capsule(QSize client, int offset);
    // Copies the block of the window's picture under w to w's (0, 0), or fills w with the
    // colour when there is no picture.
    static void PaintBackground(QPainter& p, const QWidget& w, QColor colour,
                                const QImage* picture);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Left edge of the caption; -1 centres it.
    virtual int CaptionLeft(int /*clientWidth*/) const { return -1; }
    // A left-aligned caption ends before this; one that would not is moved left, and when it
    // still does not fit, drawn narrower.
    virtual int CaptionRight(int clientWidth) const { return clientWidth; }
    // Drawn after the face, clipped to the capsule at origin.
    virtual void PaintOverFace(QPainter& /*p*/, QPoint /*origin*/) {}

private:
    void BuildFace(qreal dpr);

    int id_;
    int style_;
    QColor background_;
    const QImage* backgroundPicture_;
    int textureId_;
    QImage face_; // the textured capsule with its caption, built once per caption and size
    QString faceCaption_;
    bool faceEnabled_ = true;
};
