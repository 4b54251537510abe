/*
 * Builds the About dialog: the program icon beside a read-only text, with an OK button that
 * accepts it. Text assembles that text from the version, the build stamp, the encoder library's
 * version read at run time, the key list and a processor speed figure passed in by the caller.
 * ProgramIcon and VersionText also serve other windows, such as the main window's title strip and
 * tray.
 */
#include "app/ui/AboutBox.h"

#include "app/ui/TransportKeys.h"
#include "core/Version.h"
#include "display/ui/SkinPictures.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <lame/lame.h>

QIcon CAboutBox::ProgramIcon()
{
    // The icon is loaded from the Qt resource path built into the program, not from a file on
    // disk.
    return QIcon(QStringLiteral(":/icons/tessaro.svg"));
}

QString CAboutBox::VersionText()
{
    return QStringLiteral("Version ") + QString::fromUtf8(kTessaroVersion);
}

QString CAboutBox::Text(int cpuSpeedFigure)
{
    QString t = QStringLiteral("Tessaro Audio Workstation ") + VersionText();
    // __DATE__ and __TIME__ are fixed when this file is compiled, so the stamp moves only when
    // this file is rebuilt.
    t += QStringLiteral("   Build: ") + QStringLiteral(__DATE__) + QStringLiteral("  ") +
         QStringLiteral(__TIME__);
    t += QStringLiteral("\n\n");
    // get_lame_version is asked at run time, so the version shown is that of the LAME library
    // actually linked.
    t += QStringLiteral(
             "MP3 encoding by the LAME library, version %1.\n"
             "AAC decoding by FAAD2. The pitch shift follows the classic short-time Fourier method "
             "(phase vocoder).\nMore about Tessaro: see its manual (the \"?\" button).\n\n")
             .arg(QString::fromLatin1(get_lame_version()));
    t += QStringLiteral("### Keys ###\n\n") + CTransportKeys::ListText() + QLatin1Char('\n');
    t += QStringLiteral("### System Information ###\n\n");
    // The figure is printed exactly as handed in; no conversion to MHz happens here.
    t += QStringLiteral("Processor Speed (MHz): %1").arg(cpuSpeedFigure);
    return t;
}

CAboutBox::CAboutBox(QWidget* parent, int cpuSpeedFigure) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Tessaro"));
    setWindowIcon(ProgramIcon());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // The icon is drawn at 40 × 40 pixels and held to the top of the row, beside the taller text
    // box.
    icon->setPixmap(ProgramIcon().pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("c1063"));
    text->setAccessibleName(QStringLiteral("About Tessaro"));
    text->setReadOnly(true);
    text->setPlainText(Text(cpuSpeedFigure));
    text->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: black; color: #00ff00; border: 1px solid #444; "
        "font-family: Arial; font-size: 12px; }"));
    text->setMinimumSize(380, 330); // the keys' list below the credits
    // Stretch factor 1 lets the text box take any extra width of the row, leaving the icon at its
    // own size.
    row->addWidget(text, 1);
    layout->addLayout(row);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setFixedWidth(80);
    // OK only accepts; the caller decides whether the box is modal and whether it is deleted on
    // close.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}
