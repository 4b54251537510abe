#include "app/ui/AboutBox.h"

#include "display/ui/SkinPictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <lame/lame.h>

namespace
{
// The program icon: a dark rounded tile with a green level trace.
QPixmap Icon(int size, qreal dpr)
{
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x28, 0x28, 0x28));
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.5));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    const int bars[] = {4, 9, 14, 10, 6, 12, 8};
    const qreal w = (size - 10) / 7.0;
    for (int i = 0; i < 7; ++i)
    {
        const qreal h = (size - 12) * bars[i] / 14.0;
        p.fillRect(QRectF(5 + i * w + 1, size - 6 - h, w - 2, h),
                   i == 2 ? QColor(255, 255, 0) : QColor(0, 220, 0));
    }
    return pm;
}
} // namespace

QString CAboutBox::Text(int cpuSpeedFigure)
{
    QString t = QStringLiteral("Tessaro Audio Workstation");
    t += QStringLiteral("   Build: ") + QStringLiteral(__DATE__) + QStringLiteral("  ") +
         QStringLiteral(__TIME__);
    t += QStringLiteral("\n\n");
    t += QStringLiteral(
             "MP3 encoding by the LAME library, version %1.\n"
             "AAC decoding by FAAD2. The pitch shift follows the classic short-time Fourier method "
             "(phase vocoder).\nMore about Tessaro: see its web page (the \"?\" button).\n\n")
             .arg(QString::fromLatin1(get_lame_version()));
    t += QStringLiteral("### System Information ###\n\n");
    t += QStringLiteral("Processor Speed (MHz): %1").arg(cpuSpeedFigure);
    return t;
}

CAboutBox::CAboutBox(QWidget* parent, int cpuSpeedFigure) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Tessaro"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(Icon(40, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("c1063"));
    text->setReadOnly(true);
    text->setPlainText(Text(cpuSpeedFigure));
    text->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: black; color: #00ff00; border: 1px solid #444; "
        "font-family: Arial; font-size: 12px; }"));
    text->setMinimumSize(380, 170);
    row->addWidget(text, 1);
    layout->addLayout(row);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setFixedWidth(80);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}
