/*
 * Builds the configuration dialog on copies of RemoteConfig and DeviceChoice. The constructor
 * fills the widgets from the copy with the advertising rule applied, and the two click handlers
 * keep the boxes consistent while the user works. accept() reads everything back, asks about a low
 * port and only then commits values_ and devices_. Cancel and the Associate button's path leave
 * both copies as they came in.
 */
#include "desktop/ui/ConfigDialog.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

namespace
{
constexpr int kWidth = 270, kHeight = 318;
constexpr int kDevicesBand = 44; // the sound devices' panel below the remote control
constexpr int kNoteWidth = 236;
constexpr int kAnyLength = 32767; // a plain line edit's own limit
constexpr const char* kEnablesText = "Enables clients to remotely control this program. The "
                                     "program can advertise its presence and require an access "
                                     "password.";
constexpr const char* kPortText = "Choose a TCP service port number. It should be an unused "
                                  "number (7000 is the default value).";
constexpr const char* kPasswordText = "If you want remote clients to use a password when "
                                      "logging into Tessaro's TCP host, enter it here.";
constexpr const char* kAdvertiseText =
    "Turning on advertisements can help potential clients locate Tessaro on a LAN. If this is a "
    "problem, you can disable advertisements (remote clients will still be able to access "
    "Tessaro). Echoplex is useful for manual Telnet access.";
constexpr const char* kAssociateText = "Click ASSOCIATE to allow Tessaro to automatically open "
                                       "files when double-clicked in the file manager.";
} // namespace

namespace
{
// Turns UTF-8 entries into a combo box's item list, keeping their order so a row index matches an
// entry index.
QStringList Texts(const std::vector<std::string>& entries)
{
    QStringList list;
    for (const auto& e : entries)
        list << QString::fromStdString(e);
    return list;
}
} // namespace

// runAssociate may be empty, as the screenshot tool passes it; then the Associate button does
// nothing.
CConfigDialog::CConfigDialog(const RemoteConfig& values, std::function<bool(QWidget*)> runAssociate,
                             QWidget* parent, const DeviceChoice& devices)
    : CSkinDialog(parent, QStringLiteral("Tessaro Configuration"), kWidth, kHeight),
      values_(values), devices_(devices), runAssociate_(std::move(runAssociate))
{
    setObjectName(QStringLiteral("d154"));

    AddPanel(5, 6, kWidth - 10, 200, QStringLiteral("Remote Control"));
    runTcp_ = AddCheck(kRunTcp, QStringLiteral("Allow remote control of Tessaro"), 11, 19, 200, 11);
    AddNote(QString::fromUtf8(kEnablesText), 24, 31, kNoteWidth, 18);
    AddLabel(QStringLiteral("TCP Listening Port Number"), 24, 54, 100, 10);
    // The port is a free text box; its text is read and checked only by ParsePort on OK.
    port_ = AddEdit(kPort, 128, 52, 50, 12, kAnyLength);
    AddNote(QString::fromUtf8(kPortText), 24, 68, kNoteWidth, 18);
    AddLabel(QStringLiteral("Password"), 24, 92, 100, 10);
    password_ = AddEdit(kPassword, 128, 90, 110, 12, kAnyLength);
    // Typed characters never show, and the box gives nothing to copy.
    password_->setEchoMode(QLineEdit::Password);
    requirePassword_ = AddCheck(
        kRequirePassword, QStringLiteral("Require password from remote client"), 11, 107, 200, 11);
    AddNote(QString::fromUtf8(kPasswordText), 24, 119, kNoteWidth, 18);
    echoplex_ =
        AddCheck(kEchoplex, QStringLiteral("Provide echoplex for clients"), 11, 142, 200, 11);
    advertise_ =
        AddCheck(kAdvertise, QStringLiteral("Advertise presence on LAN"), 11, 155, 200, 11);
    AddNote(QString::fromUtf8(kAdvertiseText), 24, 167, kNoteWidth, 34);

    AddPanel(5, 212, kWidth - 10, 40, QStringLiteral("Sound Devices"));
    AddLabel(QStringLiteral("Playback"), 11, 224, 40, 10);
    outputDevice_ =
        AddCombo(kOutputDevice, 52, 222, 207, 12, Texts(DeviceChoice::Entries(devices_.outputs)));
    AddLabel(QStringLiteral("Recording"), 11, 238, 40, 10);
    inputDevice_ =
        AddCombo(kInputDevice, 52, 236, 207, 12, Texts(DeviceChoice::Entries(devices_.inputs)));
    // EntryOf maps the saved device to its row, and NameOf in accept() maps the row back.
    outputDevice_->setCurrentIndex(DeviceChoice::EntryOf(devices_.outputs, devices_.output));
    inputDevice_->setCurrentIndex(DeviceChoice::EntryOf(devices_.inputs, devices_.input));

    AddPanel(5, 212 + kDevicesBand, kWidth - 10, 36, QStringLiteral("File Types"));
    AddNote(QString::fromUtf8(kAssociateText), 11, 225 + kDevicesBand, 184, 20);
    auto* associate =
        AddButton(kAssociate, QStringLiteral("Associate..."), 201, 227 + kDevicesBand, 58, 13, 1);
    AddOkCancel(QStringLiteral("OK"), 147, 207, 255 + kDevicesBand, 52, 13);
    // The lambda tests runAssociate_ first, so an empty function leaves the dialog open. reject()
    // rather than accept() keeps the low-port question and the read-back from running.
    connect(associate, &QAbstractButton::clicked, this,
            [this]
            {
                // Associating (or restoring) ends this dialog too, dropping its edits; a
                // cancelled association dialog leaves it open.
                if (runAssociate_ && runAssociate_(this)) reject();
            });

    // The rules between the boxes, on the user's clicks only.
    connect(runTcp_, &QAbstractButton::clicked, this,
            [this](bool on)
            {
                // Clearing runTcp clears advertising. setChecked emits no clicked signal, so the
                // two handlers never trigger each other.
                if (!on) advertise_->setChecked(false);
            });
    connect(advertise_, &QAbstractButton::clicked, this,
            [this](bool on)
            {
                // Ticking advertising turns remote control on, the other half of ApplyRemoteRule.
                if (on) runTcp_->setChecked(true);
            });

    // The default question is a modal critical box with Yes and No, and only Yes confirms.
    askYesNo = [this](const QString& text)
    {
        QMessageBox box(QMessageBox::Critical, windowTitle(), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        return box.exec() == QMessageBox::Yes;
    };

    // The rule is applied to a copy: values_ keeps runTcp 0 with advertiseLan 1 as given until OK,
    // while the box shows advertising off.
    RemoteConfig shown = values_;
    shown.ApplyRemoteRule();
    port_->setText(QString::number(shown.tcpPort));
    password_->setText(QString::fromStdString(shown.password));
    requirePassword_->setChecked(shown.requirePassword != 0);
    runTcp_->setChecked(shown.runTcp != 0);
    advertise_->setChecked(shown.advertiseLan != 0);
    echoplex_->setChecked(shown.echoplex != 0);
}

void CConfigDialog::accept()
{
    // The rule is applied again for states the handlers did not shape, so runTcp off always saves
    // advertiseLan 0.
    if (!runTcp_->isChecked()) advertise_->setChecked(false);
    RemoteConfig v = values_;
    v.runTcp = runTcp_->isChecked() ? 1 : 0;
    v.advertiseLan = advertise_->isChecked() ? 1 : 0;
    v.requirePassword = requirePassword_->isChecked() ? 1 : 0;
    v.echoplex = echoplex_->isChecked() ? 1 : 0;
    v.password = password_->text().toStdString();
    // A blank or zero box comes back as 7000, and "80x" as 80.
    v.tcpPort = RemoteConfig::ParsePort(port_->text().toStdString());
    // Any port below 1024, negatives included, asks. No returns before anything is stored, leaving
    // the dialog open with its edits.
    if (RemoteConfig::NeedsPortQuestion(v.tcpPort) &&
        !askYesNo(QString::fromStdString(RemoteConfig::PortQuestion(v.tcpPort))))
        return;
    // Committed only past the question, so Values() changes only on a confirmed OK.
    values_ = v;
    // Device names are taken only now, on the same confirmed path.
    devices_.output = DeviceChoice::NameOf(devices_.outputs, outputDevice_->currentIndex());
    devices_.input = DeviceChoice::NameOf(devices_.inputs, inputDevice_->currentIndex());
    CSkinDialog::accept();
}
