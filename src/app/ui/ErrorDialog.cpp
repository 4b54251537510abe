/*
 * Shows a failure message in a fixed-size dialog whose whole background paintEvent fills with
 * Colour. When seconds is above zero, a timer of kTickMs counts ticks, repaints the dialog and
 * accepts it once seconds × 10 ticks have passed.
 */
#include "app/ui/ErrorDialog.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CErrorDialog::CErrorDialog(QWidget* parent, const QString& message, const QString& caption,
                           int seconds)
    : QDialog(parent), seconds_(seconds)
{
    setWindowTitle(caption);
    // paintEvent fills the whole rectangle, so Qt need not erase the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(10);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // The classic messages carry "\r\n" line breaks.
    QString shown = message;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(shown);
    text_->setObjectName(QStringLiteral("c1087"));
    text_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #1c1c1c; color: #f2f2f2; "
                       "border: 1px solid #000; font-family: Arial; font-size: 12px; }"));
    // Fixed at 64 pixels high; a longer message scrolls inside the box instead of growing the
    // dialog.
    text_->setFixedHeight(64);
    layout->addWidget(text_);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setFixedWidth(80);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    setFixedSize(360, 136);
    // With seconds at 0 or below, no timer is made and timer_ stays null, so OnTick never runs and
    // only OK closes the dialog.
    if (seconds_ > 0)
    {
        timer_ = new QTimer(this);
        timer_->setInterval(kTickMs);
        connect(timer_, &QTimer::timeout, this, &CErrorDialog::OnTick);
        timer_->start();
    }
}

QColor CErrorDialog::Colour() const
{
    // Green rises by 10 per tick and is capped at 255: tick 0 gives (255, 0, 64), tick 10 gives
    // (255, 100, 64), and tick 26 and after give (255, 255, 64).
    return QColor(255, std::min(255, 10 * ticks_), 64);
}

QString CErrorDialog::Message() const
{
    return text_->toPlainText();
}

void CErrorDialog::OnTick()
{
    ++ticks_;
    update();
    // With seconds 3, the 30th tick (3 s in) stops the timer before accepting, so no tick runs on
    // the closed dialog.
    if (ticks_ >= seconds_ * 10)
    {
        timer_->stop();
        accept();
    }
}

void CErrorDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Colour());
}
