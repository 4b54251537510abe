/*
 * Tests the model behind a signal plot window, which does no drawing itself. From the client size
 * it works out the plot area, the grid lines and the x-axis labels. It maps values to pixel rows
 * on a linear or a logarithmic scale, builds readout text at a pointer position, and holds a
 * context menu that mixes fixed commands with up to ten owner entries. Each query returns plain
 * points, strings or actions for a window layer to draw or carry out.
 */
#include "display/SignalWindowModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Model = CSignalWindowModel;

TEST(SignalWindowModelTest, ResizeReservesTheAxisMarginAndRoundsToTheGrid)
{
    struct Row
    {
        const char* name;
        bool axis;
        int columns, rows, cx, cy, plotWidth, plotHeight;
    } rows[] = {
        {"no axis, no grid", false, 0, 0, 215, 200, 215, 199},
        {"axis, no grid", true, 0, 0, 215, 200, 215, 160},
        {"axis and 10 x 8 grid", true, 10, 8, 215, 205, 210, 160},
        {"grid without axis", false, 10, 10, 215, 215, 210, 210},
        {"one grid count 0 means no grid", true, 10, 0, 215, 205, 215, 165},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Model m;
        m.Create(300, 300);
        if (row.axis) m.SetXAxis(0.0, 22.05, "Frequency", "%.1lf", MakeRgb(225, 225, 0));
        m.SetGrid(row.columns, row.rows, MakeRgb(0, 190, 0));
        m.Resize(row.cx, row.cy);
        EXPECT_EQ(m.PlotWidth(), row.plotWidth);
        EXPECT_EQ(m.PlotHeight(), row.plotHeight);
        EXPECT_EQ(m.ClientHeight(), row.cy);
    }
}

TEST(SignalWindowModelTest, GridLinesEveryCellAndABorderInside)
{
    Model m;
    m.SetGrid(10, 10, MakeRgb(0, 190, 0));
    m.Resize(215, 215);
    // 210 pixels over 10 columns gives cells 21 wide and 11 lines at 0, 21, ... 210. The border
    // sits one pixel inside the plot.
    const auto g = m.Grid();
    ASSERT_EQ(g.xs.size(), 11u);
    for (size_t i = 0; i < g.xs.size(); ++i)
        EXPECT_EQ(g.xs[i], static_cast<int>(21 * i));
    ASSERT_EQ(g.ys.size(), 11u);
    EXPECT_EQ(g.ys.back(), 210);
    EXPECT_EQ(g.border[1].x, 209);
    EXPECT_EQ(g.border[2].y, 210);
    EXPECT_EQ(g.border[4].x, 1);

    Model none;
    none.Resize(215, 215);
    EXPECT_TRUE(none.Grid().xs.empty());
    // 500 columns over 200 pixels collapse to one line per pixel, 201 in all.
    Model dense; // more columns than pixels still ends
    dense.SetGrid(500, 2, 0);
    dense.Resize(200, 200);
    EXPECT_EQ(dense.Grid().xs.size(), 201u);
}

TEST(SignalWindowModelTest, AxisLabelsBelowThePlot)
{
    Model m;
    // The span is 1024 samples at 44100 Hz in milliseconds, about 23.22.
    m.SetXAxis(0.0, 1000.0 / 44100 * 1024, "Time (mS)", "%.2lf", MakeRgb(225, 225, 0));
    m.Resize(220, 220);
    // The labels are three numbers (left, middle and right) followed by the title, which sits 14
    // pixels, one text height, below them.
    const auto labels = m.AxisLabels(14);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].text, "0.00");
    EXPECT_EQ(labels[0].at.x, 1);
    EXPECT_EQ(labels[0].at.y, 182);
    EXPECT_EQ(labels[0].align, Model::Align::Left);
    EXPECT_EQ(labels[1].text, "11.61");
    EXPECT_EQ(labels[1].at.x, 110);
    EXPECT_EQ(labels[2].text, "23.22");
    EXPECT_EQ(labels[2].at.x, 216);
    EXPECT_EQ(labels[2].align, Model::Align::Right);
    EXPECT_EQ(labels[3].text, "Time (mS)");
    EXPECT_EQ(labels[3].at.y, 196);

    m.SetXAxis(0.0, 0.0, "x", "%.1lf", 0); // equal ends: no axis
    EXPECT_TRUE(m.AxisLabels(14).empty());
}

TEST(SignalWindowModelTest, OnlyASingleFloatingConversionIsUsedAsNumberFormat)
{
    struct Row
    {
        const char* format;
        bool ok;
    } rows[] = {
        {"%.1lf", true},    {"%5.1f", true},      {"%.2lf kHz", true}, {"%g%%", true},
        {"%-+08.3e", true}, {"%s", false},        {"%n", false},       {"%d", false},
        {"%f %f", false},   {"no number", false}, {"%Lf", false},      {"%9999f", false},
        {"%", false},       {"%.f", true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(Model::IsNumberFormat(row.format), row.ok);
    }
    Model m;
    m.SetXAxis(0.0, 20.0, "--", "%s%s%n", 0);
    EXPECT_EQ(m.FormatAxisNumber(20.0), "20.0"); // falls back to "%.1lf"
    m.SetXAxis(0.0, 20.0, "--", "%5.1f", 0);
    EXPECT_EQ(m.FormatAxisNumber(20.0), " 20.0");
}

TEST(SignalWindowModelTest, TraceShowsEveryStepthValue)
{
    Model m;
    m.Resize(200, 101); // plot 200 x 100
    CSignalVector v(1024, 1.0, 0.0);
    // The index is x × count / width, rounded down: 1024 / 200 = 5.12 per pixel, so x = 9 gives
    // 46.08, which becomes 46.
    const std::vector<int> expected = {0, 5, 10, 15, 20, 25, 30, 35, 40, 46};
    for (size_t x = 0; x < expected.size(); ++x)
        EXPECT_EQ(Model::TraceIndex(static_cast<int>(x), 1024, m.PlotWidth()), expected[x]) << x;
    // Fewer values than pixels repeat.
    EXPECT_EQ(Model::TraceIndex(3, 100, 200), 1);
}

TEST(SignalWindowModelTest, LinearMappingAroundTheBaseline)
{
    struct Row
    {
        const char* name;
        double offset, value;
        int y;
    } rows[] = {
        {"zero in the middle", 0.0, 0.0, 50},
        {"one half a height up", 0.0, 1.0, 0},
        {"minus one at the bottom", 0.0, -1.0, 100},
        {"spectrum baseline", -0.98, 0.0, 99},
        {"spectrum 1.0", -0.98, 1.0, 49},
        {"huge value stays an int", 0.0, 1e37, 50 - 1000000},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Model m;
        m.Resize(200, 101);
        m.SetTrace(row.offset, 0, 0.0);
        EXPECT_EQ(m.TraceY(row.value), row.y);
    }
}

TEST(SignalWindowModelTest, LogMappingFromTheTopDownToTheLastRow)
{
    Model m;
    m.Resize(200, 201); // plot height 200
    // A negative range is kept as its magnitude.
    m.SetLogRange(-100.0);
    EXPECT_DOUBLE_EQ(m.LogRange(), 100.0);
    // Magnitudes of 1 or more clip to row 2, while 0 and NaN go to the last row, 199.
    EXPECT_EQ(m.TraceY(2.0), 2);
    EXPECT_EQ(m.TraceY(-2.0), 2);
    EXPECT_EQ(m.TraceY(0.0), 199);
    EXPECT_EQ(m.TraceY(0.2), 2 + 40); // -20 dB is a fifth of 100 dB
    EXPECT_EQ(m.TraceY(std::nan("")), 199);
}

TEST(SignalWindowModelTest, TracePointsApplyTheScale)
{
    Model m;
    m.Resize(4, 101);
    // The third argument becomes the vector's scale once TracePoints runs.
    m.SetTrace(0.0, MakeRgb(16, 200, 200), 18000.0);
    CSignalVector v(8, 1.0, 0.0);
    v.SetValue(2, 9000.0);
    std::vector<Model::Point> points(10);
    // One point per plot column, which is 4 here, even though the buffer holds 10.
    ASSERT_EQ(m.TracePoints(v, points), 4u);
    EXPECT_DOUBLE_EQ(v.Scale(), 18000.0);
    EXPECT_EQ(points[0].y, 50);
    EXPECT_EQ(points[1].x, 1);
    EXPECT_EQ(points[1].y, 25); // index 2: 0.5 of the half height up
}

TEST(SignalWindowModelTest, ReadoutTexts)
{
    Model m;
    m.SetXAxis(0.0, 22.05, "Frequency", "%.1lf", 0);
    m.SetUnits(" kHz");
    m.Resize(200, 240); // plot 200 x 200
    struct Row
    {
        const char* name;
        double offset, logRange;
        int x, y;
        Model::Readout::Kind kind;
        const char* text;
    } rows[] = {
        {"linear middle", 0.0, 0.0, 100, 100, Model::Readout::Value,
         "11.03  kHz\n\n0.00 (RELATIVE)"},
        {"linear top", 0.0, 0.0, 0, 0, Model::Readout::Value, "0.00  kHz\n\n1.00 (RELATIVE)"},
        {"with offset", -0.98, 0.0, 200, 198, Model::Readout::Value,
         "22.05  kHz\n\n0.00 (RELATIVE)"},
        {"log", 0.0, 100.0, 100, 50, Model::Readout::Value, "11.03  kHz\n\n-25.00 dB"},
        {"below the grid", 0.0, 0.0, 100, 201, Model::Readout::OutsideGrid,
         Model::kOutsideGridText},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m.SetTrace(row.offset, 0, 0.0);
        m.SetLogRange(row.logRange);
        const auto r = m.ReadoutAt(row.x, row.y);
        EXPECT_EQ(r.kind, row.kind);
        EXPECT_EQ(r.text, row.text);
    }
    Model noAxis;
    noAxis.Resize(200, 200);
    // Without an x axis there is no readout.
    EXPECT_EQ(noAxis.ReadoutAt(10, 10).kind, Model::Readout::None);
}

TEST(SignalWindowModelTest, MenuHoldsTenOwnerEntriesBetweenTheFixedOnes)
{
    Model m;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(m.AddMenuEntry(1000 + i, i == 1 ? "" : "Entry"));
    EXPECT_FALSE(m.AddMenuEntry(2000, "Eleventh"));
    const auto menu = m.Menu();
    // The menu holds two copy commands, Print, a separator, ten owner entries from 6000 up, and
    // About, 15 items in all.
    ASSERT_EQ(menu.size(), 15u);
    EXPECT_EQ(menu[0].command, 5000);
    EXPECT_EQ(menu[0].text, "Copy to Clipboard (Screen Color)");
    EXPECT_EQ(menu[1].command, 5003);
    EXPECT_EQ(menu[2].text, "Print...");
    EXPECT_TRUE(menu[3].text.empty());
    EXPECT_EQ(menu[4].command, 6000);
    EXPECT_TRUE(menu[5].text.empty()); // an entry without text is a separator
    EXPECT_EQ(menu[13].command, 6009);
    EXPECT_EQ(menu[14].text, "About...");

    struct Row
    {
        int id;
        Model::CommandAction::Kind kind;
        int post;
    } rows[] = {{5000, Model::CommandAction::CopyScreen, 0},
                {5003, Model::CommandAction::CopyWhite, 0},
                {5001, Model::CommandAction::Print, 0},
                {5002, Model::CommandAction::About, 0},
                {6000, Model::CommandAction::PostToOwner, 1000},
                {6009, Model::CommandAction::PostToOwner, 1009},
                {6010, Model::CommandAction::NotHandled, 0},
                {1234, Model::CommandAction::NotHandled, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        const auto a = m.Command(row.id);
        EXPECT_EQ(a.kind, row.kind);
        EXPECT_EQ(a.post, row.post);
    }
    Model few;
    few.AddMenuEntry(6004, "Hide Scope Window");
    EXPECT_EQ(few.Command(6003).kind, Model::CommandAction::Handled); // enabled, nothing posted
    EXPECT_EQ(few.CloseCommand(), 0);
    few.SetCloseCommand(6004);
    EXPECT_EQ(few.CloseCommand(), 6004);
}

TEST(SignalWindowModelTest, PlotErasesOnlyOnceASnapshotExists)
{
    // With the first flag set nothing is drawn. Otherwise the second flag chooses between
    // erase-and-draw and draw-only, and when it is set a false third flag gives None.
    EXPECT_EQ(Model::PlotActionFor(true, false, true), Model::PlotAction::Skip);
    EXPECT_EQ(Model::PlotActionFor(false, false, true), Model::PlotAction::DrawOnly);
    EXPECT_EQ(Model::PlotActionFor(false, true, true), Model::PlotAction::EraseAndDraw);
    EXPECT_EQ(Model::PlotActionFor(false, true, false), Model::PlotAction::None);
    // 3600 is three quarters of the shorter side, 4800.
    EXPECT_EQ(Model::PrintSide(4800, 6600), 3600);
}

TEST(SignalWindowModelTest, TextsAreCutTo127Characters)
{
    Model m;
    m.SetCaption(std::string(300, 'c'));
    m.SetUnits(std::string(200, 'u'));
    EXPECT_EQ(m.Caption().size(), 127u);
    EXPECT_EQ(m.Units().size(), 127u);
    // A new model's units default to " [Dimensionless]".
    EXPECT_EQ(Model().Units(), " [Dimensionless]");
}
