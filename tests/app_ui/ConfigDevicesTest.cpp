// The configuration dialog's sound devices through the real main window and controller: the
// list the sound system offers, the choice kept by name, and a kept device that has gone.
#include "ControllerRig.h"
#include "TempDir.h"
#include "app/ui/ErrorDialog.h"
#include "app/ui/MainWindow.h"
#include "core/SettingsStore.h"
#include "desktop/ui/ConfigDialog.h"
#include "devices/FileBackend.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace
{
// The file backend, with named devices as a sound system offers them.
class CNamedDevicesBackend : public CFileAudioBackend
{
public:
    CNamedDevicesBackend(const std::string& out) : CFileAudioBackend(out, "", 50.0) {}
    // Speakers has only output channels, Microphone only input, and USB Headset both. The dialog's
    // output list should therefore leave out Microphone, and its input list should leave out
    // Speakers.
    std::vector<AudioDeviceInfo> ListDevices() override
    {
        return {{"Speakers", 2, 0, 48000, true, false},
                {"Microphone", 0, 1, 44100, false, true},
                {"USB Headset", 2, 1, 48000, false, false}};
    }
    // Keeps the name only if it is an offered output device. Otherwise it keeps an empty name,
    // standing for the default, and returns false. The starting value "?" shows whether any choice
    // was made at all.
    bool ChooseOutputDevice(const std::string& name) override
    {
        output = Offered(name, true) ? name : "";
        return output == name;
    }
    bool ChooseInputDevice(const std::string& name) override
    {
        input = Offered(name, false) ? name : "";
        return input == name;
    }
    std::string output = "?", input = "?";

private:
    // A device counts as offered in a direction when it has at least one channel that way.
    bool Offered(const std::string& name, bool out)
    {
        for (const auto& d : ListDevices())
            if (d.name == name && (out ? d.outputChannels : d.inputChannels) > 0) return true;
        return false;
    }
};

// Builds the main window on a real controller, with settings in the given folder and the
// named-device backend. Error dialogs are modeless, so the test never blocks on one.
struct Rig
{
    explicit Rig(const std::string& folder)
    {
        CMainController::Options o;
        o.settingsFolder = folder;
        o.equalizerFolder = folder + "/eq/";
        backend = std::make_shared<CNamedDevicesBackend>(folder + "/out.wav");
        o.backend = backend;
        o.cpuSpeedFigure = 1000;
        w = std::make_unique<CMainWindow>(o);
        w->SetErrorDialogsModeless(true);
        w->Open();
    }
    std::shared_ptr<CNamedDevicesBackend> backend;
    std::unique_ptr<CMainWindow> w;
};

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
} // namespace

// Three starts share one settings folder. The first picks devices and exits to save them, the
// second must reopen on them, and the third finds the saved output device gone.
TEST(ConfigDevicesTest, ChosenDevicesAreListedKeptByNameAndFallBackWhenGone)
{
    CTempDir dir;
    ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
    const std::string config = dir.File("config");
    {
        Rig rig(config);
        // Opening with no saved choice sets both devices to the default, which the backend records
        // as an empty name.
        EXPECT_EQ(rig.backend->output, "");
        EXPECT_EQ(rig.backend->input, "");
        EXPECT_EQ(rig.w->LastErrorDialog(), nullptr);
        QTest::mouseClick(rig.w->Control(57675), Qt::LeftButton);
        auto* dialog = rig.w->findChild<CConfigDialog*>();
        ASSERT_NE(dialog, nullptr);
        auto* output = qobject_cast<QComboBox*>(dialog->Control(CConfigDialog::kOutputDevice));
        auto* input = qobject_cast<QComboBox*>(dialog->Control(CConfigDialog::kInputDevice));
        ASSERT_TRUE(output && input);
        // Each list shows "System default" first, then only the devices with channels in that
        // direction.
        EXPECT_EQ(Items(output), QStringList({"System default", "Speakers", "USB Headset"}));
        EXPECT_EQ(Items(input), QStringList({"System default", "Microphone", "USB Headset"}));
        EXPECT_EQ(output->currentIndex(), 0);
        // Index 2 is USB Headset in the output list, and index 1 is Microphone in the input list.
        output->setCurrentIndex(2);
        input->setCurrentIndex(1);
        QTest::mouseClick(dialog->Control(CConfigDialog::kOk), Qt::LeftButton);
        EXPECT_EQ(rig.backend->output, "USB Headset");
        EXPECT_EQ(rig.backend->input, "Microphone");
        rig.w->RunMenuCommand(1040); // exit: the settings are saved
    }
    {
        // The next start opens on the kept devices, and the dialog shows them.
        Rig rig(config);
        EXPECT_EQ(rig.backend->output, "USB Headset");
        EXPECT_EQ(rig.backend->input, "Microphone");
        EXPECT_EQ(rig.w->LastErrorDialog(), nullptr);
        QTest::mouseClick(rig.w->Control(57675), Qt::LeftButton);
        auto* dialog = rig.w->findChild<CConfigDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(
            qobject_cast<QComboBox*>(dialog->Control(CConfigDialog::kOutputDevice))->currentText(),
            "USB Headset");
        dialog->reject();
    }
    {
        // A kept device that is not offered any more: the default, and one message.
        CSettingsStore store(config);
        // Writes a device name the backend does not offer straight into the saved settings.
        store.WriteString("OutputDevice", "Unplugged Card");
        ASSERT_TRUE(store.Save());
    }
    Rig rig(config);
    // The missing output falls back to the default, while the saved input choice is kept.
    EXPECT_EQ(rig.backend->output, "");
    EXPECT_EQ(rig.backend->input, "Microphone");
    ASSERT_NE(rig.w->LastErrorDialog(), nullptr);
    EXPECT_EQ(static_cast<CErrorDialog*>(rig.w->LastErrorDialog())->Message(),
              "The output device \"Unplugged Card\" is not available; the default device is used "
              "instead.");
    const auto windows = QApplication::topLevelWidgets();
    // Exactly one error dialog is open, so the missing device was reported once.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return qobject_cast<CErrorDialog*>(w) != nullptr; }),
              1);
}
