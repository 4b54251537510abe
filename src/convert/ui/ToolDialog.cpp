/*
 * Base of the converter dialogs. It creates controls at positions given in dialog units, scaled by
 * kPixelsPerUnit, and files each one in controls_ under its id; the typed getters cast what
 * Control returns for that id. The window paints a prebuilt background image, and buttons and
 * check boxes receive its address. Format, folder and file choosing go through the hooks, with
 * desktop dialogs as the fallback for folders and files. The static helpers add folder separators
 * and convert \r\n text.
 */
#include "convert/ui/ToolDialog.h"

#include "display/ui/FolderDialog.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinPictures.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace
{
// Two filters separated by ";;"; the "(*)" at the end is the pattern used for All Files.
constexpr const char* kSoundFilter = "Sound Files (WAVE/MP3) (*.wav *.mp3);;All Files (*.*) (*)";

QFont DialogFont(int pixels = 11)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

// Read-only edits and text boxes get a darker background; the same sheet is applied to line edits
// and text boxes alike.
const QString kEditStyle = QStringLiteral(
    "QLineEdit, QPlainTextEdit { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; "
    "border-top-color: #050505; border-bottom-color: #4a4a4a; padding: 0 2px; "
    "selection-background-color: #3a6ea5; }"
    "QLineEdit:read-only, QPlainTextEdit[readOnly=\"true\"] { background: #1e1e1e; }"
    "QLineEdit:disabled { color: #5a8a5a; }");
} // namespace

QRect CToolDialog::Scaled(int x, int y, int w, int h)
{
    // Adding 0.5 before truncating rounds to the nearest pixel for non-negative sizes, so a
    // product of 10.6 becomes 11 and 10.4 becomes 10.
    auto px = [](int du) { return static_cast<int>(du * kPixelsPerUnit + 0.5); };
    return QRect(px(x), px(y), px(w), px(h));
}

std::string CToolDialog::WithSeparator(std::string folder)
{
    // An empty folder stays empty, so the name alone is used; "a/b" becomes "a/b/" and "a/b/" is
    // unchanged.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

QString CToolDialog::Plain(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // Each \r\n from the classic texts becomes one \n, giving the text box one line break per
    // pair.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

CToolDialog::CToolDialog(QWidget* parent, const QString& caption, int widthUnits, int heightUnits)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
    setFont(DialogFont());
    // paintEvent covers the whole window with the background, so Qt does not need to erase it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QRect size = Scaled(0, 0, widthUnits, heightUnits);
    setFixedSize(size.size());
    // Built at the device pixel ratio for the fixed size; AddGroup later rebuilds it with its
    // panels.
    background_ = CSkinPictures::WindowBackground(size.size(), devicePixelRatioF());
}

QLineEdit* CToolDialog::Edit(int id) const
{
    // qobject_cast gives nullptr when the id holds a widget of another kind.
    return qobject_cast<QLineEdit*>(Control(id));
}
QPlainTextEdit* CToolDialog::TextBox(int id) const
{
    return qobject_cast<QPlainTextEdit*>(Control(id));
}
CSkinButton* CToolDialog::Button(int id) const
{
    return qobject_cast<CSkinButton*>(Control(id));
}
CSkinCheckBox* CToolDialog::Check(int id) const
{
    return qobject_cast<CSkinCheckBox*>(Control(id));
}
QProgressBar* CToolDialog::Progress(int id) const
{
    return qobject_cast<QProgressBar*>(Control(id));
}

CSkinButton* CToolDialog::AddButton(int id, const char* text, int x, int y, int w, int h, int style)
{
    // Buttons get the address of background_. AddGroup reassigns that member in place, so the
    // pointer stays valid for the dialog's life.
    auto* b = new CSkinButton(this, id, QString::fromUtf8(text), QColor(CSkinPictures::kDialogFace),
                              &background_, style);
    b->setGeometry(Scaled(x, y, w, h));
    b->setFont(DialogFont());
    b->setObjectName(QStringLiteral("c%1").arg(id));
    // Adding a second control under the same id replaces the map entry; the earlier widget remains
    // a child of the dialog.
    controls_[id] = b;
    return b;
}

CSkinCheckBox* CToolDialog::AddCheck(int id, const char* text, int x, int y, int w, int h)
{
    auto* c = new CSkinCheckBox(this, id, QString::fromUtf8(text),
                                QColor(CSkinPictures::kDialogFace), &background_, 1);
    c->setFont(DialogFont());
    // The caption follows the box: the widget is as wide as both need, not the whole row.
    QRect r = Scaled(x, y, w, h);
    // The width comes from the size hint, so w only sets the row's position, not how wide the box
    // is.
    r.setWidth(c->sizeHint().width());
    c->setGeometry(r);
    c->setObjectName(QStringLiteral("c%1").arg(id));
    controls_[id] = c;
    return c;
}

QLineEdit* CToolDialog::AddEdit(int id, int x, int y, int w, int h, bool readOnly)
{
    auto* e = new QLineEdit(this);
    e->setReadOnly(readOnly);
    e->setGeometry(Scaled(x, y, w, h));
    e->setFont(DialogFont(12));
    e->setStyleSheet(kEditStyle);
    e->setObjectName(QStringLiteral("c%1").arg(id));
    controls_[id] = e;
    return e;
}

QPlainTextEdit* CToolDialog::AddTextBox(int id, int x, int y, int w, int h)
{
    auto* e = new QPlainTextEdit(this);
    e->setReadOnly(true);
    e->setGeometry(Scaled(x, y, w, h));
    e->setFont(DialogFont(12));
    e->setStyleSheet(kEditStyle);
    e->setObjectName(QStringLiteral("c%1").arg(id));
    controls_[id] = e;
    return e;
}

QLabel* CToolDialog::AddLabel(const char* text, int x, int y, int w, int h, int id)
{
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setFont(DialogFont());
    l->setStyleSheet(QStringLiteral("color: #d8dce2; background: transparent;"));
    QRect r = Scaled(x, y, w, h);
    // A label is widened past w whenever its text needs more room, and never narrowed.
    r.setWidth(std::max(r.width(), l->sizeHint().width()));
    l->setGeometry(r);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Labels with id 0 are not recorded, so they cannot be looked up later.
    if (id) controls_[id] = l;
    return l;
}

QProgressBar* CToolDialog::AddProgress(int id, int x, int y, int w, int h)
{
    auto* p = new QProgressBar(this);
    p->setGeometry(Scaled(x, y, w, h));
    p->setTextVisible(false);
    p->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #1e1e1e; border: 1px solid #0a0a0a; border-bottom-color: "
        "#4a4a4a; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3cff3c, "
        "stop:1 #00a000); }"));
    p->setObjectName(QStringLiteral("c%1").arg(id));
    controls_[id] = p;
    return p;
}

void CToolDialog::AddGroup(const char* title, int x, int y, int w, int h)
{
    // Panels accumulate, and the background is redrawn with all of them; the title label is inset
    // 4 units across and 2 units down.
    panels_.append(QRectF(Scaled(x, y, w, h)));
    background_ = CSkinPictures::WindowBackground(size(), devicePixelRatioF(), panels_);
    AddLabel(title, x + 4, y + 2, w - 8, 9);
}

void CToolDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), background_);
}

bool CToolDialog::ChooseFormat(CAudioFormat& format)
{
    // Without a chooseFormat hook this returns false, and the format is not touched.
    return hooks_.chooseFormat && hooks_.chooseFormat(this, format);
}

std::optional<std::string> CToolDialog::ChooseFolder(const std::string& start)
{
    // A hook, when given, replaces the folder dialog entirely; its empty result means cancel.
    if (hooks_.chooseFolder) return hooks_.chooseFolder(this, start);
    return CFolderDialog::Choose(this, start);
}

std::optional<std::string> CToolDialog::ChooseFile(const std::string& start, bool save)
{
    if (hooks_.chooseFile) return hooks_.chooseFile(this, start, save);
    // Save mode accepts any name, and open mode only an existing file. The default suffix adds
    // ".wav" to a name typed without one. A dialog accepted with no selection returns nothing.
    QFileDialog dialog(this, save ? QStringLiteral("Save As") : QStringLiteral("Open"),
                       QString::fromStdString(start), QString::fromUtf8(kSoundFilter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}
