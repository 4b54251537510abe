/*
 * Lays out the desktop dialogs' extra controls in dialog units and keeps the picture that the
 * skinned check boxes copy their background from. Each group rectangle is recorded. paintEvent
 * rebuilds the picture from those rectangles whenever it is empty or no longer matches the
 * window's device-pixel size, then repaints every check box.
 */
#include "desktop/ui/DesktopDialog.h"

#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinPictures.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace
{
// Between the labels' colour and the background: clearly secondary, still easy to read.
constexpr const char* kNoteStyle = "color: #aeb4bd; background: transparent;";
constexpr const char* kTextBoxStyle =
    "QPlainTextEdit { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; "
    "border-top-color: #050505; border-bottom-color: #4a4a4a; "
    "selection-background-color: #3c6a3c; }"
    "QPlainTextEdit:focus { border: 1px solid #7fbf7f; }";
} // namespace

CDesktopDialog::CDesktopDialog(QWidget* parent, const QString& caption, int widthUnits,
                               int heightUnits)
    : CSkinDialog(parent, caption, widthUnits, heightUnits)
{
}

void CDesktopDialog::AddGroup(int x, int y, int w, int h, const QString& caption)
{
    AddPanel(x, y, w, h, caption);
    // Kept in scaled pixels, the same space the picture is drawn in.
    groups_.append(QRectF(Scaled(x, y, w, h)));
    // A new panel changes the picture, so it is dropped and rebuilt on the next paint.
    picture_ = QImage();
}

CSkinCheckBox* CDesktopDialog::AddCheck(int id, const QString& text, int x, int y, int w, int h)
{
    // The box holds a pointer to picture_, so a rebuilt picture reaches it without being handed
    // over again.
    auto* c = new CSkinCheckBox(this, id, text, QColor(CSkinPictures::kDialogFace), &picture_, 1);
    QRect r = Scaled(x, y, w, h);
    // The widget is never wider than its caption needs, so the rectangle's spare width takes no
    // clicks.
    r.setWidth(std::min(r.width(), c->sizeHint().width()));
    c->setGeometry(r);
    Register(id, c);
    checks_.append(c);
    return c;
}

QLabel* CDesktopDialog::AddNote(const QString& text, int x, int y, int w, int h)
{
    auto* l = new QLabel(text, this);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setStyleSheet(QString::fromLatin1(kNoteStyle));
    l->setGeometry(Scaled(x, y, w, h));
    // Clicks pass through the note to whatever lies beneath it.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QPlainTextEdit* CDesktopDialog::AddTextBox(int id, int x, int y, int w, int h)
{
    auto* e = new QPlainTextEdit(this);
    e->setReadOnly(true);
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    e->setGeometry(Scaled(x, y, w, h));
    e->setStyleSheet(QString::fromLatin1(kTextBoxStyle));
    Register(id, e);
    return e;
}

void CDesktopDialog::paintEvent(QPaintEvent* event)
{
    // Compared in device pixels, so moving to a screen of another density rebuilds the picture
    // just as a resize does.
    if (picture_.isNull() || picture_.size() != size() * devicePixelRatioF())
    {
        picture_ = CSkinPictures::WindowBackground(size(), devicePixelRatioF(), groups_);
        // Boxes painted from the old picture need repainting.
        for (CSkinCheckBox* c : checks_)
            c->update();
    }
    CSkinDialog::paintEvent(event);
}
