#pragma once
#include <QAbstractButton>
#include <QImage>
#include <QString>

// A transport button (RECORD, STOP, PLAY, PAUSE, PREV, NEXT) showing one of four pictures:
// down while pressed, else focused while focused, else disabled while disabled, else up;
// a picture that does not exist is skipped. Drawn 1:1 at the top-left corner.
class CTransportButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum Role
    {
        Up,
        Down,
        Focused,
        Disabled
    };

    // Takes the pictures named caption + "U", "D", "F", "X" and the size of the up picture.
    CTransportButton(QWidget* parent, int id, const QString& caption);

    int Id() const { return id_; }
    // Sets the four picture names (an empty or unknown name leaves that role without one)
    // and repaints; PAUSE uses this while paused.
    void SetPictures(const QString& up, const QString& down, const QString& focused,
                     const QString& disabled);
    QString PictureName(Role role) const { return names_[role]; }
    // The picture name that would be drawn in the button's present state.
    QString CurrentPictureName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int id_;
    QString names_[4];
};
