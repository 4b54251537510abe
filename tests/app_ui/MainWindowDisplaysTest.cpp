// The scope and spectrum windows show the axes, captions and readouts of the rate in use.
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "app/ui/AboutBox.h"
#include "core/CommandIds.h"
#include "core/Version.h"
#include "display/ui/DisplayWindows.h"
#include "display/ui/SkinCheckBox.h"

#include <QLabel>
#include <QMessageBox>

#include <cstdio>

#include <gtest/gtest.h>

namespace
{
// Formats one value as the expectations spell it, e.g. Number("%.1lf", 8000 * 0.00025) gives "2.0"
// and Number("%.2lf", 128.0) gives "128.00".
std::string Number(const char* format, double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Keeps only the text of each axis label the model gives for 12, so a whole label list can be
// compared with one EXPECT_EQ.
std::vector<std::string> Labels(CSignalWindow& w)
{
    std::vector<std::string> texts;
    for (const auto& label : w.Model().AxisLabels(12))
        texts.push_back(label.text);
    return texts;
}

// The readout a double-click in the middle of the plot shows.
std::string ReadoutAtMiddle(CSignalWindow& w)
{
    std::string shown;
    // The readout comes up as a modal message box. The handler is registered before the double
    // click, copies the box's text and accepts the box so the click's event loop can return.
    WhenModal<QMessageBox>(
        [&shown](QMessageBox& box)
        {
            shown = box.text().toStdString();
            box.accept();
        });
    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(w.Model().PlotWidth() / 2, 10));
    // Events are pumped until the handler has filled shown or the limit passes. An empty result
    // then means no readout box appeared.
    PumpUntil([&] { return !shown.empty(); }, 1000);
    return shown;
}
} // namespace

TEST(MainWindowDisplaysTest, AxesCaptionsAndReadoutsFollowTheSampleRate)
{
    // The rows run on this one window in order, and each row starts from the state the previous
    // row left.
    WindowRig rig("", "", 1.0); // real time: the file plays on through the rows
    CMainWindow& w = *rig.w;
    w.show();
    rig.Click(1037); // Spect
    rig.Click(1041); // Scope
    CSignalWindow& spectrum = w.Displays().Spectrum();
    CSignalWindow& scope = w.Displays().Scope();
    const std::string file = rig.Wave("song.wav", 30.0); // 8000 Hz
    struct Row
    {
        const char* name;
        std::function<void()> step;
        int rate;
        const char* units;
        const char* caption;
        const char* readoutEnd;
    };
    // The first row expects whatever rate the controller's current format reports, so no
    // monitoring rate is fixed here.
    const int monitorRate = w.Controller().GetCurrentFormat().sampleRate;
    const Row rows[] = {
        {"monitoring the recording format", [] {}, monitorRate, " KHz",
         "Frequency, KHz (Log: 10 dB/Div)", " dB"},
        {"playing an 8 kHz file",
         [&]
         {
             w.Controller().ChangeFile(file);
             rig.Click(1008); // Play
         },
         8000, " kHz", "Frequency, KHz (Log: 10 dB/Div)", " dB"},
        {"Log Display unticked", [&] { rig.Click(1039); }, 8000, " kHz",
         "Frequency, KHz (Linear Mode)", "(RELATIVE)"},
        // Monitoring follows the file's format once it was played.
        {"stopped: monitoring again", [&] { rig.Click(1007); }, 8000, " KHz",
         "Frequency, KHz (Linear Mode)", "(RELATIVE)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.step();
        QApplication::processEvents();
        // The spectrum axis reads 0, a quarter and a half of the rate in kHz, then the caption. At
        // 8000 Hz that gives "0.0", "2.0", "4.0".
        EXPECT_EQ(Labels(spectrum),
                  (std::vector<std::string>{"0.0", Number("%.1lf", row.rate * 0.00025),
                                            Number("%.1lf", row.rate * 0.0005), row.caption}));
        EXPECT_EQ(spectrum.Model().Units(), row.units);
        // The scope spans 1024 samples, shown in milliseconds. At 8000 Hz that is 1000 / 8000 *
        // 1024 = 128, so the labels are "0.00", "64.00", "128.00".
        const double scopeMs = 1000.0 / row.rate * 1024;
        EXPECT_EQ(Labels(scope), (std::vector<std::string>{"0.00", Number("%.2lf", scopeMs / 2),
                                                           Number("%.2lf", scopeMs), "Time (mS)"}));
        const std::string readout = ReadoutAtMiddle(spectrum);
        // The middle of the plot reads a quarter of the rate with the row's units, whose leading
        // space gives two spaces, e.g. "2.00  kHz". The case of "KHz" against "kHz" tells
        // monitoring from playing.
        EXPECT_NE(readout.find(Number("%.2lf", row.rate * 0.00025) + " " + row.units),
                  std::string::npos)
            << readout;
        EXPECT_NE(readout.find(row.readoutEnd), std::string::npos) << readout;
    }
}

// One version, the project's, in the title strip and the About box; the program's picture on
// the window.
TEST(MainWindowDisplaysTest, VersionAndIconComeFromTheProject)
{
    WindowRig rig;
    const QString version = QString::fromUtf8(kTessaroVersion);
    // qobject_cast gives null when the control is not a QLabel, and the ASSERT stops the test
    // before text() would be read.
    auto* label = qobject_cast<QLabel*>(rig.w->Control(ctl::kVersionLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Version ") + version);
    EXPECT_TRUE(CAboutBox::Text(100).contains(QStringLiteral("Version ") + version));
    EXPECT_FALSE(rig.w->windowIcon().isNull());
    // A non-null icon is also asked for a 32x32 pixmap, so an icon with nothing to draw at that
    // size fails too.
    EXPECT_FALSE(rig.w->windowIcon().pixmap(32, 32).isNull());
}
