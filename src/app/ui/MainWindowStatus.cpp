// The main window's status field as an alarm: a take that lost input shows it in red, and the
// tray icon's tooltip says the same.
#include "app/ui/MainWindow.h"

#include <QFont>
#include <QLineEdit>
#include <QSystemTrayIcon>

void CMainWindow::ShowStatusAlarm(const TransportDisplay& d)
{
    auto* field = qobject_cast<QLineEdit*>(Control(1071));
    if (field && field->property("alarm").toBool() != d.statusAlarm)
    {
        // The alarm's longer text may shrink the face; the plain texts get theirs back.
        if (d.statusAlarm)
            field->setProperty("plainFont", field->font());
        else if (field->property("plainFont").isValid())
            field->setFont(field->property("plainFont").value<QFont>());
        field->setProperty("alarm", d.statusAlarm);
        field->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid #0c0c0c; "
                           "border-top-color: #050505; border-bottom-color: #4a4a4a; "
                           "padding: 0 1px; }")
                .arg(d.statusAlarm ? QStringLiteral("#c00000") : QStringLiteral("#282828"),
                     d.statusAlarm ? QStringLiteral("#ffffff") : QStringLiteral("#00ff00")));
    }
    if (field)
    {
        field->setToolTip(d.statusAlarm ? QString::fromStdString(d.statusText) : QString());
        if (d.statusAlarm) FitText(*field);
    }
    if (tray_) tray_->setToolTip(QString::fromStdString(d.trayTooltip));
}
