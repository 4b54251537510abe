#include "display/ui/SkinDialog.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinPictures.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>

namespace
{
QFont DialogFont(int pixels = 11)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

const char* const kFieldStyle =
    "QLineEdit { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; "
    "border-top-color: #050505; border-bottom-color: #4a4a4a; padding: 0 2px; "
    "selection-background-color: #3c6a3c; }"
    "QLineEdit:focus { border: 1px solid #7fbf7f; }"
    "QLineEdit:disabled { background: #303133; color: #6a7a6a; border-color: #3a3a3a; }";

const char* const kComboStyle =
    "QComboBox { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; "
    "padding: 0 4px; }"
    "QComboBox:focus { border: 1px solid #7fbf7f; }"
    "QComboBox:disabled { background: #303133; color: #6a7a6a; border-color: #3a3a3a; }"
    "QComboBox::drop-down { width: 14px; border-left: 1px solid #0c0c0c; background: #3a3a3a; }"
    "QComboBox QAbstractItemView { background: #282828; color: #00ff00; "
    "selection-background-color: #3c5a3c; border: 1px solid #0c0c0c; }";
// A drop-down list with its arrow drawn over the styled button (the style sheet that gives the
// dark look leaves the button empty).
class CArrowComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() - 7.5, height() / 2.0);
        const QPointF arrow[] = {
            {c.x() - 3.5, c.y() - 1.5}, {c.x() + 3.5, c.y() - 1.5}, {c.x(), c.y() + 2.5}};
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? QColor(200, 204, 210) : QColor(90, 92, 96));
        p.drawPolygon(arrow, 3);
    }
};
} // namespace

CSkinDialog::CSkinDialog(QWidget* parent, const QString& caption, int widthUnits, int heightUnits)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setFont(DialogFont());
    setModal(true);
    setFixedSize(Scaled(0, 0, widthUnits, heightUnits).size());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect CSkinDialog::Scaled(int x, int y, int w, int h)
{
    auto px = [](int du) { return static_cast<int>(du * kPixelsPerUnit + 0.5); };
    return QRect(px(x), px(y), px(w), px(h));
}

void CSkinDialog::AddPanel(int x, int y, int w, int h, const QString& caption)
{
    const QRect r = Scaled(x, y, w, h);
    panels_.append(QRectF(r));
    background_ = QImage(); // the next paint engraves it
    if (caption.isEmpty()) return;
    auto* l = new QLabel(caption, this);
    QFont f = DialogFont();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #e8c060; background: transparent;"));
    l->adjustSize();
    l->move(r.left() + 6, r.top() + 3);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QLabel* CSkinDialog::AddLabel(const QString& text, int x, int y, int w, int h, int id)
{
    auto* l = new QLabel(text, this);
    l->setFont(DialogFont());
    l->setStyleSheet(QStringLiteral("color: #d8dce2; background: transparent;"));
    QRect r = Scaled(x, y, w, h);
    r.setWidth(std::max(r.width(), l->sizeHint().width()));
    r.setHeight(std::max(r.height(), l->sizeHint().height()));
    l->setGeometry(r);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (id) controls_[id] = l;
    return l;
}

QComboBox* CSkinDialog::AddCombo(int id, int x, int y, int w, int h, const QStringList& items)
{
    auto* c = new CArrowComboBox(this);
    c->setObjectName(QStringLiteral("c%1").arg(id));
    c->setFont(DialogFont());
    c->addItems(items);
    c->setGeometry(Scaled(x, y, w, h));
    c->setStyleSheet(QString::fromLatin1(kComboStyle));
    // Long lists open as a scrolling list of a dozen rows instead of a screen-high menu.
    c->setView(new QListView(c));
    c->setMaxVisibleItems(12);
    controls_[id] = c;
    return c;
}

QLineEdit* CSkinDialog::AddEdit(int id, int x, int y, int w, int h, int maxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("c%1").arg(id));
    e->setFont(DialogFont(12));
    e->setGeometry(Scaled(x, y, w, h));
    e->setMaxLength(maxLength);
    e->setStyleSheet(QString::fromLatin1(kFieldStyle));
    controls_[id] = e;
    return e;
}

void CSkinDialog::Register(int id, QWidget* w)
{
    w->setObjectName(QStringLiteral("c%1").arg(id));
    controls_[id] = w;
}

CSkinButton* CSkinDialog::AddButton(int id, const QString& text, int x, int y, int w, int h,
                                    int style)
{
    auto* b =
        new CSkinButton(this, id, text, QColor(CSkinPictures::kDialogFace), &background_, style);
    b->setObjectName(QStringLiteral("c%1").arg(id));
    b->setFont(DialogFont());
    b->setGeometry(Scaled(x, y, w, h));
    controls_[id] = b;
    return b;
}

void CSkinDialog::AddOkCancel(const QString& okText, int okX, int cancelX, int y, int w, int h)
{
    connect(AddButton(kOkId, okText, okX, y, w, h, 2), &QAbstractButton::clicked, this,
            &QDialog::accept);
    connect(AddButton(kCancelId, QStringLiteral("Cancel"), cancelX, y, w, h, 1),
            &QAbstractButton::clicked, this, &QDialog::reject);
}

void CSkinDialog::RebuildBackground()
{
    background_ = CSkinPictures::WindowBackground(size(), devicePixelRatioF(), panels_);
}

void CSkinDialog::paintEvent(QPaintEvent*)
{
    if (background_.isNull() || background_.size() != size() * devicePixelRatioF())
    {
        RebuildBackground();
        // The skinned buttons copy their corners from the picture just made.
        for (QWidget* w : controls_)
            if (auto* b = qobject_cast<CSkinButton*>(w)) b->update();
    }
    QPainter p(this);
    p.drawImage(QPoint(0, 0), background_);
}

void CSkinDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    background_ = QImage();
}

void CSkinDialog::keyPressEvent(QKeyEvent* event)
{
    // The skinned buttons are not push buttons, so QDialog has no default button to press.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
