/*
 * Drives a signal plot window. A fixture builds a 215 x 200 window with a 10 x 8 grid and a
 * frequency axis, plots vectors through PlotHalves and renders the window to an image to read
 * pixels back. The tests check how values map to rows in linear and log mode and how a resize
 * rebuilds the background picture. They also cover double-click readouts, menu and close commands
 * posted to the command sink, clipboard and PDF output, and a hidden window taking no plots. A
 * live path with a display thread feeds plots to a window through Follow, and the two windows
 * built by CDisplayWindows are checked for captions, axes and commands.
 */
#include "display/ui/SignalWindow.h"
#include "display/ui/DisplayWindows.h"

#include "core/CommandSink.h"
#include "core/MessageSink.h"
#include "devices/LiveSignalPath.h"

#include "TempDir.h"
#include "UiTestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QPrinter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace
{
// IsTrace and the border pixel checks depend on these exact colours.
constexpr Rgb kTrace = MakeRgb(255, 0, 0);
constexpr Rgb kGrid = MakeRgb(0, 190, 0);

// A 215 x 200 client with a 10 x 8 grid and an axis: plot 210 x 160, grid every 21 x 20.
class SignalWindowFixture : public testing::Test
{
protected:
    // The recording sinks are declared before window, so they are constructed before the window is
    // built with pointers to them.
    SignalWindowFixture() : window("Test", QRect(50, 50, 215, 200), nullptr, &commands, &messages)
    {
        window.SetGrid(10, 8, kGrid);
        // The axis spans 0 to 22.05 across the 210-wide plot, so x = 42 reads 42 / 210 x 22.05 =
        // 4.41.
        window.SetXAxis(0.0, 22.05, "Frequency", "%.1lf", MakeRgb(225, 225, 0));
        window.show();
        window.resize(215, 200);
        // Processes the show and resize before Refresh, so the first picture is built at the final
        // client size.
        QApplication::processEvents();
        window.Refresh();
    }

    // A vector whose first half holds a and second half b, plotted with this offset.
    void PlotHalves(double a, double b, double offset = 0.0)
    {
        // 64 points: the first 32 carry a and the last 32 carry b. The checks read a at x = 50 on
        // the left and b at x = 160 on the right.
        CSignalVector v(64, 1.0, 0.0);
        for (int i = 0; i < 64; ++i)
            v.SetValue(i, (i < 32 ? a : b) * 1000.0);
        // Values are stored times 1000 and plotted with a scale of 1000, so a and b reach the
        // window at the size given.
        window.Plot(v, offset, kTrace, 1000.0);
        QApplication::processEvents();
    }

    CRecordingCommandSink commands;
    CRecordingMessageSink messages;
    CSignalWindow window;
};

bool IsTrace(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
} // namespace

TEST_F(SignalWindowFixture, TraceLandsOnTheRowsOfItsMapping)
{
    ASSERT_EQ(window.Model().PlotWidth(), 210);
    ASSERT_EQ(window.Model().PlotHeight(), 160);
    // In linear mode, row = 80 - (value + offset) x 80 on the 160-row plot. So 0.5 gives row 40
    // and -0.25 gives row 100. With offset -0.98, the values 0.5 and 0 give 118.4 and 158.4, read
    // as 118 and 158.
    struct Row
    {
        const char* name;
        double logRange, offset, a, b;
        int rowA, rowB;
    } rows[] = {
        {"linear around the middle", 0, 0.0, 0.5, -0.25, 40, 100},
        {"linear on the spectrum's low baseline", 0, -0.98, 0.5, 0.0, 118, 158},
        {"log: 2.0 at the top, -20 dB two rows of 10 dB lower", 100, 0.0, 2.0, 0.2, 2, 34},
        {"log: silence on the bottom row", 100, 0.0, 0.02, 0.0, 66, 159},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        window.SetLogRange(row.logRange);
        PlotHalves(row.a, row.b, row.offset);
        const QImage img = Render(window);
        // Each expected row is paired with clear pixels 4 rows away, so a trace drawn a few rows
        // off fails.
        EXPECT_TRUE(IsTrace(At(img, 50, row.rowA))) << "row " << row.rowA;
        EXPECT_FALSE(IsTrace(At(img, 50, row.rowA + 4)));
        EXPECT_FALSE(IsTrace(At(img, 50, row.rowA - 4)));
        EXPECT_TRUE(IsTrace(At(img, 160, row.rowB))) << "row " << row.rowB;
        EXPECT_FALSE(IsTrace(At(img, 160, row.rowB - 4)));
    }
}

TEST_F(SignalWindowFixture, ResizeRebuildsTheBackgroundForTheNewSize)
{
    const QImage before = window.BackgroundPicture();
    EXPECT_EQ(before.deviceIndependentSize().toSize(), QSize(215, 200));
    // Row 160 is the bottom grid line, just below the 160 rows of the plot.
    EXPECT_EQ(before.pixelColor(100, 160), QColor(0, 190, 0)) << "bottom border";

    window.resize(300, 250); // plot 300 x 208 (210 rounded down to whole rows of 26)
    QApplication::processEvents();
    const QImage after = window.BackgroundPicture();
    EXPECT_EQ(after.deviceIndependentSize().toSize(), QSize(300, 250));
    EXPECT_EQ(window.Model().PlotHeight(), 208);
    EXPECT_EQ(after.pixelColor(100, 208), QColor(0, 190, 0));
    // The picture is rebuilt, not reused: the former bottom line now lies inside the plot and is
    // black.
    EXPECT_EQ(after.pixelColor(100, 160), QColor(0, 0, 0)) << "old border gone";
    EXPECT_EQ(after.pixelColor(298, 100), QColor(0, 190, 0)) << "right border at the new width";
}

TEST_F(SignalWindowFixture, DoubleClickShowsTheValueUnderThePointer)
{
    // x = 42 gives 4.41 on the axis. In linear mode, y = 40 is halfway from the middle row 80 to
    // the top, hence 0.50.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(42, 40));
    window.SetLogRange(100.0);
    // The same point in log mode with a range of 100 is read in dB instead.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(42, 40));
    // y = 180 is below the 160-row plot, so the window shows only the hint.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(42, 180));
    const auto texts = messages.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "4.41  [Dimensionless]\n\n0.50 (RELATIVE)");
    EXPECT_EQ(texts[1], "4.41  [Dimensionless]\n\n-25.00 dB");
    EXPECT_EQ(texts[2],
              "To read the value of a point, please double-click\ninside the working grid area.");
}

TEST_F(SignalWindowFixture, OwnerEntriesAndCloseRequestsPostTheirCommands)
{
    // RunCommand with 6000 plus an index posts the id of the entry at that index in the order
    // added. So 6000, 6001 and 6003 post 6002, 6000 and 1006.
    window.AddMenuEntry(6002, "Toggle Log/Linear Display");
    window.AddMenuEntry(6000, "Hide Spectral Window");
    window.AddMenuEntry(0, "");
    window.AddMenuEntry(1006, "RECORD");
    window.RunCommand(6000);
    window.RunCommand(6001);
    window.RunCommand(6003);
    window.RunCommand(6009); // no such entry: handled, nothing posted
    window.close();          // close command 0: ignored, stays open
    window.SetCloseCommand(6000);
    // Once a close command is set, the close request posts 6000 and the window stays open.
    window.close();
    const auto posted = commands.Entries();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].id, 6002);
    EXPECT_EQ(posted[1].id, 6000);
    EXPECT_EQ(posted[2].id, 1006);
    EXPECT_EQ(posted[3].id, 6000);
    for (const auto& p : posted)
        EXPECT_EQ(p.lParam, 0);
    EXPECT_TRUE(window.isVisible()) << "the owner hides it, not the close request";
}

TEST(SignalWindowTest, WithoutAnOwnerPostingSaysSo)
{
    CRecordingMessageSink messages;
    CSignalWindow window("Test", QRect(0, 0, 200, 200), nullptr, nullptr, &messages);
    window.AddMenuEntry(1008, "PLAY");
    // With a null command sink there is no owner to post to, so the window reports this through
    // the message sink.
    window.RunCommand(6000);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "Can not locate window owner.");
}

TEST_F(SignalWindowFixture, CopyPutsAParsableSvgAndAPngOfTheSamePictureOnTheClipboard)
{
    PlotHalves(0.5, -0.5);
    // The first colour fills the copy's background, as the white pixel at (20, 100) shows, while
    // the trace stays red at (50, 40).
    ASSERT_TRUE(window.CopyToClipboard(MakeRgb(255, 255, 255), MakeRgb(0, 0, 128)));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/svg+xml"));
    QSvgRenderer svg(data->data("image/svg+xml"));
    EXPECT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox().size(), QSize(210, 200)) << "plot width x client height";

    ASSERT_TRUE(data->hasFormat("image/png"));
    QImage png;
    // The PNG has the same 210 x 200 size as the SVG's view box.
    ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
    EXPECT_EQ(png.size(), QSize(210, 200));
    EXPECT_EQ(png.pixelColor(20, 100), QColor(255, 255, 255)) << "white background";
    EXPECT_TRUE(IsTrace(png.pixelColor(50, 40)));
    // An empty message list means the copy raised no error.
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(SignalWindowFixture, PrintToPdfWritesOnePageAndRestoresTheWindow)
{
    PlotHalves(0.5, -0.5);
    CTempDir dir;
    const QString file = QString::fromStdString(dir.File("signal.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    ASSERT_TRUE(window.PrintTo(printer));

    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts page objects. [^s] excludes the /Pages tree node, so exactly one match means one
    // page.
    EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")), 1);
    // After PrintTo, the plot and background sizes must match the 215 x 200 client again.
    EXPECT_EQ(window.Model().PlotWidth(), 210);
    EXPECT_EQ(window.Model().PlotHeight(), 160);
    EXPECT_EQ(window.BackgroundPicture().deviceIndependentSize().toSize(), QSize(215, 200));
}

TEST_F(SignalWindowFixture, HiddenWindowTakesNoPlots)
{
    window.hide();
    PlotHalves(0.5, 0.5);
    // A hidden window keeps no snapshot and counts no plots.
    EXPECT_FALSE(window.HasSnapshot());
    EXPECT_EQ(window.PlotCount(), 0);
    window.show();
    PlotHalves(0.5, 0.5);
    EXPECT_TRUE(window.HasSnapshot());
}

namespace
{
// Host that reports the scope visible and the player playing at position 0, and ignores seeking.
class ScopeHost : public ILiveSignalHost
{
public:
    LiveFlags GetLiveFlags() const override
    {
        LiveFlags f;
        f.scopeVisible = true;
        return f;
    }
    bool IsPlayerPlaying() const override { return true; }
    int GetPlayerPosition() const override { return 0; }
    void SetPosition(int) override {}
};
} // namespace

TEST_F(SignalWindowFixture, DisplayThreadPublishesAndTheFollowingWindowRepaints)
{
    ScopeHost host;
    CLiveSignalPath path(&host, nullptr);
    window.Follow(&path.ScopeFeed());
    path.StartDisplayThread();
    // A mono 16-bit buffer at 9000 (half the scope's full scale of 18000) for the first half
    // of the scope, -9000 for the second.
    std::vector<int16_t> buffer(2048);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = i < 512 ? 9000 : -9000;
    // Feeds from a separate thread. The join makes sure the buffer has been handed over before
    // events are pumped.
    std::thread feeder(
        [&]
        {
            path.OnPlayDisplayBuffer(reinterpret_cast<uint8_t*>(buffer.data()), 2048,
                                     SampleLayout::Mono16);
        });
    feeder.join();
    // The window's own timer takes the plot; nothing but the feed is shared with the threads.
    ASSERT_TRUE(PumpUntil([&] { return window.PlotCount() > 0; }));
    path.StopDisplayThread();
    QApplication::processEvents();
    const QImage img = Render(window);
    // 9000 is half of full scale, so the first half lands on row 80 - 0.5 x 80 = 40 and -9000
    // lands on row 120. Both rows are drawn in (16, 200, 200).
    EXPECT_EQ(At(img, 50, 40), QColor(16, 200, 200));
    EXPECT_EQ(At(img, 160, 120), QColor(16, 200, 200));

    // A hidden window leaves new plots in the feed and takes the latest when shown again.
    EXPECT_FALSE(window.PullFromFeed()) << "nothing new";
    window.hide();
    std::thread again(
        [&]
        {
            path.OnPlayDisplayBuffer(reinterpret_cast<uint8_t*>(buffer.data()), 2048,
                                     SampleLayout::Mono16);
        });
    again.join();
    // Waits up to 1000 for the display thread to publish the new plot, so the pulls below do not
    // race it.
    ASSERT_TRUE(path.PlotPending(1000));
    EXPECT_FALSE(window.PullFromFeed());
    window.show();
    EXPECT_TRUE(window.PullFromFeed());
    // Detaches from the feed of path, a local that is destroyed at the end of the test while the
    // fixture's window remains.
    window.Follow(nullptr);
}

TEST(DisplayWindowsTest, SpectrumAndScopeAreSetUpAsTheProgramShowsThem)
{
    CRecordingCommandSink commands;
    CRecordingMessageSink messages;
    CDisplayWindows windows(nullptr, &commands, &messages);
    EXPECT_EQ(windows.Spectrum().windowTitle(), "Spectrogram Display Window");
    EXPECT_EQ(windows.Scope().windowTitle(), "Scope Window: Time Domain Display");
    EXPECT_FALSE(windows.Spectrum().isVisible());

    windows.SetAxesForRate(44100, true);
    windows.SetLogDisplay(true);
    // Log display gives a range of 100 and names it in the spectrum caption.
    EXPECT_EQ(windows.Spectrum().Model().LogRange(), 100.0);
    EXPECT_EQ(windows.Spectrum().Model().Caption(), "Frequency, KHz (Log: 10 dB/Div)");
    EXPECT_EQ(windows.Spectrum().Model().Units(), " kHz");
    EXPECT_EQ(windows.Scope().Model().Caption(), "Time (mS)");
    const auto scopeLabels = windows.Scope().Model().AxisLabels(10);
    EXPECT_EQ(scopeLabels[2].text, "23.22");
    windows.SetLogDisplay(false);
    EXPECT_EQ(windows.Spectrum().Model().LogRange(), 0.0);
    EXPECT_EQ(windows.Spectrum().Model().Caption(), "Frequency, KHz (Linear Mode)");

    // Menu entries in order, then the close buttons.
    windows.Spectrum().RunCommand(6000); // "Toggle Log/Linear Display"
    windows.Spectrum().RunCommand(6003); // "RECORD" after "Hide Spectral Window" and a separator
    windows.Scope().RunCommand(6000);    // "Hide Scope Window"
    windows.Scope().RunCommand(6007);    // "Exit Tessaro", the last entry
    // Running the hide entries only posted their ids, so each Toggle shows its window and returns
    // true.
    EXPECT_TRUE(windows.ToggleSpectrum());
    EXPECT_TRUE(windows.ToggleScope());
    // Each close posts its window's close command: 6000 for the spectrum and 6004 for the scope,
    // the same ids as their hide entries.
    windows.Spectrum().close();
    windows.Scope().close();
    std::vector<int> ids;
    for (const auto& e : commands.Entries())
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<int>{6002, 1006, 6004, 6003, 6000, 6004}));
    // The second toggle hides the spectrum again.
    EXPECT_FALSE(windows.ToggleSpectrum());
    EXPECT_FALSE(windows.Spectrum().isVisible());
}

TEST_F(SignalWindowFixture, RestoredPlacementResetsTheAxisMovesAndHides)
{
    // Takes the geometry but leaves the window hidden, and resets caption, text colour and axis
    // labels to the values checked below.
    window.RestorePlacement(QRect(300, 200, 260, 240));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(300, 200, 260, 240));
    EXPECT_EQ(window.Model().Caption(), "--");
    EXPECT_EQ(window.Model().TextColour(), MakeRgb(0, 0, 0));
    const auto labels = window.Model().AxisLabels(10);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].text, "  0.0");
    EXPECT_EQ(labels[2].text, " 20.0");
}
