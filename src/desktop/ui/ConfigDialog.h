#pragma once
#include "desktop/DeviceChoice.h"
#include "desktop/RemoteConfig.h"
#include "display/ui/SkinDialog.h"

#include <functional>

class CSkinCheckBox;
class QComboBox;
class QLineEdit;

// "Tessaro Configuration": the remote-control values on a copy, the rules between the check
// boxes, the low-port question on OK, the sound devices and the "Associate..." button. The
// caller takes Values() and Devices() over when the dialog is accepted. GUI thread.
class CConfigDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kOk = 1, kCancel = 2, kAdvertise = 1110, kRunTcp = 1111, kPort = 1112,
                         kAssociate = 1113, kRequirePassword = 1114, kPassword = 1115,
                         kEchoplex = 1116, kOutputDevice = 1117, kInputDevice = 1118;

    // runAssociate shows the association dialog (modal) over the given parent; true when it
    // ended by associating or restoring, false when it was cancelled.
    CConfigDialog(const RemoteConfig& values, std::function<bool(QWidget*)> runAssociate,
                  QWidget* parent = nullptr, const DeviceChoice& devices = {});

    // The values as OK took them over (the opening values before that).
    const RemoteConfig& Values() const { return values_; }
    const DeviceChoice& Devices() const { return devices_; }

    // The Yes/No question for a low port (tests answer it themselves).
    std::function<bool(const QString&)> askYesNo;

    // OK: the rule, the values read back, the port question; stays open on No.
    void accept() override;

private:
    RemoteConfig values_;
    DeviceChoice devices_;
    QComboBox* outputDevice_ = nullptr;
    QComboBox* inputDevice_ = nullptr;
    std::function<bool(QWidget*)> runAssociate_;
    CSkinCheckBox* runTcp_ = nullptr;
    CSkinCheckBox* advertise_ = nullptr;
    CSkinCheckBox* requirePassword_ = nullptr;
    CSkinCheckBox* echoplex_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* password_ = nullptr;
};
