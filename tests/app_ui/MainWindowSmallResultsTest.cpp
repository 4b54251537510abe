// Small wrong results in the main window, one behaviour each.
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "app/ui/ErrorDialog.h"
#include "devices/WavePlayer.h"
#include "eq/EqualizerUnit.h"
#include "eq/ui/EqualizerWindow.h"
#include "files/Id3Tag.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace
{
// Takes the file addresses QDesktopServices is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

QString FieldText(CMainWindow& w, int id)
{
    return static_cast<QLineEdit*>(w.Control(id))->text();
}
} // namespace

// A file that is no sound file says why it does not play, and shows no format of another.
TEST(MainWindowSmallResultsTest, ABrokenFileSaysWhyItCannotPlay)
{
    WindowRig rig;
    rig.w->Controller().ChangeFile(rig.Wave("good.wav", 1.0));
    const std::string broken = rig.dir.File("broken.wav");
    std::ofstream(broken) << "This is a letter, not a sound.\n";
    rig.w->Controller().ChangeFile(broken);
    rig.Click(1008); // Play
    ASSERT_NE(rig.w->LastErrorDialog(), nullptr);
    EXPECT_TRUE(static_cast<CErrorDialog*>(rig.w->LastErrorDialog())
                    ->Message()
                    .startsWith(QStringLiteral("Cannot play ")));
    EXPECT_EQ(rig.w->Controller().GetState(), CMainController::kStopped);
    EXPECT_EQ(FieldText(*rig.w, 1065).toStdString(), CMainController::kUnreadableFormat);
}

// A tap on the background moves nothing and leaves no grab behind.
TEST(MainWindowSmallResultsTest, ATapOnTheBackgroundLeavesTheWindowInPlace)
{
    WindowRig rig;
    rig.w->show();
    rig.w->move(100, 100);
    const QPoint background(300, 40);
    QTest::mousePress(rig.w.get(), Qt::LeftButton, {}, background);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    QTest::mouseRelease(rig.w.get(), Qt::LeftButton, {}, background);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(rig.w->pos(), QPoint(100, 100));
}

// "?" opens the manual that is there, never a web address.
TEST(MainWindowSmallResultsTest, TheHelpButtonOpensTheManual)
{
    WindowRig rig;
    UrlCatcher catcher;
    rig.Click(1051);
    ASSERT_EQ(catcher.urls.size(), 1);
    const QString path = catcher.urls.front().toLocalFile();
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    EXPECT_EQ(path, CMainWindow::ManualPath());
}

// Loading a profile clears the last slider's "Gain: ..." from the equalizer's caption.
TEST(MainWindowSmallResultsTest, LoadingAProfileClearsTheSliderStatus)
{
    WindowRig rig;
    CEqualizerWindow* eq = rig.w->EqualizerWindow();
    ASSERT_NE(eq, nullptr);
    ASSERT_TRUE(rig.w->Controller().Equalizer()->NewProfile("Second"));
    rig.w->Controller().Equalizer()->ShowBandStatus(3);
    ASSERT_TRUE(eq->windowTitle().contains(QStringLiteral("Gain: ")))
        << eq->windowTitle().toStdString();
    QComboBox* list = eq->ProfileList();
    const int first = list->findText(QStringLiteral("Flat"));
    ASSERT_GE(first, 0);
    emit list->activated(first);
    EXPECT_FALSE(eq->windowTitle().contains(QStringLiteral("Gain: ")))
        << eq->windowTitle().toStdString();
}

#include "MainWindowSmallResultsTest.moc"
