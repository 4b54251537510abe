#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QImage>

// A check box drawn as a textured square with a black frame, a cross in the style's colour
// when checked, and the caption to its right. A press and release inside flips it and emits
// clicked() once; a release outside changes nothing.
class CSkinCheckBox : public QAbstractButton
{
    Q_OBJECT
public:
    CSkinCheckBox(QWidget* parent, int id, const QString& caption, QColor background,
                  const QImage* backgroundPicture, int style);

    int Id() const { return id_; }
    int Style() const { return style_; }
    // 1 when checked, else 0.
    int GetCheck() const { return isChecked() ? 1 : 0; }
    // Checked only for exactly 1; anything else clears it. Emits no click.
    void SetCheck(int value);
    void SetBackgroundPicture(const QImage* picture);
    // Caption colour; by default light over a picture, black over a light plain colour.
    void SetTextColour(QColor colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int id_;
    int style_;
    QColor background_;
    const QImage* backgroundPicture_;
    int textureId_;
    QColor textColour_;
    bool textColourSet_ = false;
};
