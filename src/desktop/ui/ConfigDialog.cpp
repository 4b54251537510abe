#include "desktop/ui/ConfigDialog.h"

#include "desktop/ui/DialogUnits.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace
{
constexpr int kWidth = 270, kHeight = 262;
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
                                       "files when double-clicked in Windows Explorer.";
} // namespace

CConfigDialog::CConfigDialog(const RemoteConfig& values, std::function<void(QWidget*)> runAssociate,
                             QWidget* parent)
    : QDialog(parent), values_(values), runAssociate_(std::move(runAssociate))
{
    setWindowTitle(QStringLiteral("Tessaro Configuration"));
    setObjectName(QStringLiteral("d154"));
    setFont(DialogUnitFont());
    setFixedSize(DialogUnits(0, 0, kWidth, kHeight).size());

    auto note = [this](const char* text, int x, int y, int w, int h)
    {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setGeometry(DialogUnits(x, y, w, h));
        l->setStyleSheet(QStringLiteral("color: #404040;"));
        return l;
    };
    auto check = [this](int id, const char* text, int y)
    {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(QStringLiteral("c%1").arg(id));
        box->setGeometry(DialogUnits(12, y, 200, 11));
        controls_[id] = box;
        return box;
    };
    auto edit = [this](int id, int x, int y, int w)
    {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("c%1").arg(id));
        e->setGeometry(DialogUnits(x, y, w, 13));
        controls_[id] = e;
        return e;
    };

    runTcp_ = check(kRunTcp, "Allow remote control of Tessaro", 8);
    note(kEnablesText, 24, 20, kWidth - 36, 18);
    auto* portLabel = new QLabel(QStringLiteral("TCP Listening Port Number"), this);
    portLabel->setGeometry(DialogUnits(24, 43, 100, 11));
    port_ = edit(kPort, 128, 41, 50);
    note(kPortText, 24, 56, kWidth - 36, 18);
    auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
    passwordLabel->setGeometry(DialogUnits(24, 81, 40, 11));
    password_ = edit(kPassword, 128, 79, 110);
    // Typed characters never show, and the box gives nothing to copy.
    password_->setEchoMode(QLineEdit::Password);
    requirePassword_ = check(kRequirePassword, "Require password from remote client", 95);
    note(kPasswordText, 24, 107, kWidth - 36, 18);
    echoplex_ = check(kEchoplex, "Provide echoplex for clients", 129);
    advertise_ = check(kAdvertise, "Advertise presence on LAN", 142);
    note(kAdvertiseText, 24, 155, kWidth - 36, 36);
    note(kAssociateText, 12, 198, 180, 26);
    auto* associate = new QPushButton(QStringLiteral("Associate..."), this);
    associate->setObjectName(QStringLiteral("c%1").arg(kAssociate));
    associate->setGeometry(DialogUnits(198, 200, 60, 15));
    associate->setAutoDefault(false);
    controls_[kAssociate] = associate;

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("c%1").arg(kOk));
    ok->setGeometry(DialogUnits(130, 238, 60, 15));
    ok->setDefault(true);
    controls_[kOk] = ok;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("c%1").arg(kCancel));
    cancel->setGeometry(DialogUnits(198, 238, 60, 15));
    cancel->setAutoDefault(false);
    controls_[kCancel] = cancel;
    connect(ok, &QPushButton::clicked, this, &CConfigDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(associate, &QPushButton::clicked, this,
            [this]
            {
                if (runAssociate_) runAssociate_(this);
                // Leaving through the association dialog drops this dialog's edits.
                reject();
            });

    // The rules between the boxes, on the user's clicks only.
    connect(runTcp_, &QCheckBox::clicked, this,
            [this](bool on)
            {
                if (!on) advertise_->setChecked(false);
            });
    connect(advertise_, &QCheckBox::clicked, this,
            [this](bool on)
            {
                if (on) runTcp_->setChecked(true);
            });

    askYesNo = [this](const QString& text)
    {
        QMessageBox box(QMessageBox::Critical, windowTitle(), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        return box.exec() == QMessageBox::Yes;
    };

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
    if (!runTcp_->isChecked()) advertise_->setChecked(false);
    RemoteConfig v = values_;
    v.runTcp = runTcp_->isChecked() ? 1 : 0;
    v.advertiseLan = advertise_->isChecked() ? 1 : 0;
    v.requirePassword = requirePassword_->isChecked() ? 1 : 0;
    v.echoplex = echoplex_->isChecked() ? 1 : 0;
    v.password = password_->text().toStdString();
    v.tcpPort = RemoteConfig::ParsePort(port_->text().toStdString());
    if (RemoteConfig::NeedsPortQuestion(v.tcpPort) &&
        !askYesNo(QString::fromStdString(RemoteConfig::PortQuestion(v.tcpPort))))
        return;
    values_ = v;
    QDialog::accept();
}
