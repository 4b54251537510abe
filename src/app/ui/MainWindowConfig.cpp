// The main window's "Config..." button: the configuration dialog, the association dialog it
// leads to, and taking the remote-control values over.
#include "app/ui/MainWindow.h"

#include "desktop/Associations.h"
#include "desktop/ui/AssociateDialog.h"
#include "desktop/ui/ConfigDialog.h"

#include <QPlainTextEdit>
#include <QTextOption>

#include <filesystem>

namespace
{
// The running program's own file, as the desktop entry must name it.
std::string ProgramPath()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("tessaro") : self.string();
}
} // namespace

void CMainWindow::OpenConfigDialog()
{
    const AppSettings& s = controller_->Settings();
    RemoteConfig values;
    values.runTcp = s.runTcp;
    values.tcpPort = s.tcpPort;
    values.password = s.password;
    values.requirePassword = s.requirePassword;
    values.echoplex = s.echoplex;
    values.advertiseLan = s.advertiseLan;
    DeviceChoice devices;
    for (const auto& d : controller_->SoundDevices())
    {
        if (d.outputChannels > 0) devices.outputs.push_back(d.name);
        if (d.inputChannels > 0) devices.inputs.push_back(d.name);
    }
    devices.output = s.outputDevice;
    devices.input = s.inputDevice;

    auto runAssociate = [this](QWidget* parent)
    {
        CAssociations associations(ProgramPath(), XdgFolders::FromEnvironment(),
                                   controller_->Store());
        CAssociateDialog dialog(associations, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    // Window-modal without a nested loop: the window keeps serving its timers meanwhile.
    auto* dialog = new CConfigDialog(values, runAssociate, this, devices);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog]
            {
                const RemoteConfig& v = dialog->Values();
                AppSettings& settings = controller_->Settings();
                settings.runTcp = v.runTcp;
                settings.tcpPort = v.tcpPort;
                settings.password = v.password;
                settings.requirePassword = v.requirePassword;
                settings.echoplex = v.echoplex;
                settings.advertiseLan = v.advertiseLan;
                // Kept by name, so the choice survives the devices' order changing.
                const DeviceChoice& d = dialog->Devices();
                if (d.output != settings.outputDevice || d.input != settings.inputDevice)
                {
                    settings.outputDevice = d.output;
                    settings.inputDevice = d.input;
                    controller_->ApplySoundDevices();
                }
                // Unchanged values restart the host too.
                if (onRemoteSettingsChanged) onRemoteSettingsChanged();
            });
    dialog->open();
}

void CMainWindow::ShowTagBoxMessage(const std::string& text)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    f.setBold(true);
    tagBox_->setFont(f);
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    tagBox_->setPlainText(shown);
    tagBox_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
}
