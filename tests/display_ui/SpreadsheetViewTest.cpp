/*
 * Drives a CSpreadsheetView through a 20-row, 4-column grid and checks what the owner hears and
 * what the view does in response. Grid builds the store, the view and an Owner. Owner records
 * every notification and may rewrite the notification's action through answer(). Each test sends
 * mouse, key, wheel or scroll-bar input, then inspects the recorded events, the editor, the
 * selection and the top row. Cell rectangles exist only after Grid has rendered the view once, so
 * Centre and CellAt depend on that first Render.
 */
#include "display/ui/SpreadsheetView.h"
#include "UiTestSupport.h"
#include "display/CellStore.h"
#include "display/ui/NotifyEdit.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Records every notification and answers with whatever answer() decides.
struct Owner : ISpreadsheetOwner
{
    // The view must pass the command number set with SetNotifyCommand, which Grid sets to 77. The
    // event is recorded before answer() runs, so the stored preset is the action the view offered,
    // not the owner's reply.
    void OnSpreadsheetNotify(int command, SpreadsheetNotification& n) override
    {
        EXPECT_EQ(command, 77);
        events.push_back({n.event, n.row, n.column, n.action});
        if (answer) answer(n);
    }
    void OnSpreadsheetCommand(int command) override { commands.push_back(command); }
    void OnSpreadsheetCellEdited(int row, int column) override { edits.push_back({row, column}); }

    // The preset field holds n.action as the view set it, before any answer.
    struct Seen
    {
        int event, row, column, preset;
    };
    std::vector<Seen> events;
    std::vector<int> commands;
    std::vector<std::pair<int, int>> edits;
    // When this is empty, every notification keeps the view's preset action.
    std::function<void(SpreadsheetNotification&)> answer;
};

struct Grid
{
    // The third argument to Create goes with the editing test, which expects a cell to keep at
    // most 31 characters.
    Grid() : view(&owner, Qt::black)
    {
        // Every cell in row r reads "r<r>", so the editor's text shows which row it opened on.
        store.Create(20, 4, 32);
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 4; ++c)
                store.SetText(r, c, "r" + std::to_string(r));
        view.Create("Grid", &store);
        view.SetNotifyCommand(77);
        view.resize(400, 300);
        // Red appears only in this override, so an editor whose normalText is red shows the
        // override was applied.
        view.SetEditColourOverride(true, {Qt::black, Qt::black, Qt::red, Qt::red, Qt::red});
        // Cell (1, 0) is locked so the tests can check that it refuses an editor.
        view.LockCell(1, 0);
        // Without this first render the cells have no rectangles, and Centre and HitTest have
        // nothing to work with.
        Render(view); // lays the cells out
    }
    QPoint Centre(int r, int c) const { return view.CellAt(r, c)->rect.center(); }
    // Only a release is sent, and the key test expects one notification for each release.
    void Key(int key)
    {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
    }

    CCellStore store;
    Owner owner;
    CSpreadsheetView view;
};
} // namespace

// Each row makes one gesture on one cell and sets what the owner replies. The row then fixes the
// event codes the owner must see, and whether an editor opens, the row is selected and the
// override colours are used.
TEST(SpreadsheetViewTest, OwnerAnswersDecideWhatClicksDo)
{
    struct Row
    {
        const char* name;
        std::function<void(Grid&, QPoint)> gesture;
        int cellRow;
        // The -100 sentinel leaves the view's preset action in place. Any other value replaces the
        // action on the releasing event.
        int answer; // -100: leave the preset
        std::vector<int> events;
        bool editor;
        bool rowSelected;
        bool overrideColours;
    };
    auto click = [](Grid& g, QPoint p) { QTest::mouseClick(&g.view, Qt::LeftButton, {}, p); };
    auto rclick = [](Grid& g, QPoint p) { QTest::mouseClick(&g.view, Qt::RightButton, {}, p); };
    auto dclick = [](Grid& g, QPoint p) { QTest::mouseDClick(&g.view, Qt::LeftButton, {}, p); };
    const Row rows[] = {
        {"click, presets kept: edit", click, 2, -100, {1, 2}, true, false, false},
        {"click, answer 6: select row", click, 2, 6, {1, 2}, false, true, false},
        {"click, answer 0: nothing", click, 2, 0, {1, 2}, false, false, false},
        {"click on locked cell: no editor", click, 1, -100, {1, 2}, false, false, false},
        {"double click, answer 6", dclick, 3, 6, {3}, false, true, false},
        {"right click, preset: override colours", rclick, 2, -100, {4, 5}, true, false, true},
        {"right click, answer 12: own colours", rclick, 2, 12, {4, 5}, true, false, false},
        {"right click, answer 0", rclick, 2, 0, {4, 5}, false, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Grid g;
        const int answer = row.answer;
        // Events 1 and 4 keep their presets, so only the second event of each gesture decides the
        // outcome, as the table expects.
        g.owner.answer = [answer](SpreadsheetNotification& n)
        {
            // Presses and right-downs keep their presets so the release decides.
            if (answer != -100 && n.event != 1 && n.event != 4) n.action = answer;
        };
        // The locked row is clicked in column 0 and every other row in column 2. Row 2, for
        // example, is clicked at cell (2, 2).
        row.gesture(g, g.Centre(row.cellRow, 0 + (row.cellRow == 1 ? 0 : 2)));
        std::vector<int> codes;
        for (const auto& e : g.owner.events)
            codes.push_back(e.event);
        EXPECT_EQ(codes, row.events);
        for (const auto& e : g.owner.events)
            EXPECT_EQ(e.row, row.cellRow);
        ASSERT_EQ(g.view.Editor() != nullptr, row.editor);
        // The selection counts only when the first selected row equals the clicked row.
        EXPECT_EQ(g.view.FirstSelectedRow(0, 0) == row.cellRow, row.rowSelected);
        if (row.editor)
        {
            // For row 2, for example, the editor must show "r2".
            EXPECT_EQ(g.view.Editor()->text(), QString("r%1").arg(row.cellRow));
            EXPECT_EQ(g.view.Editor()->normalText == QColor(Qt::red), row.overrideColours);
        }
    }
}

// Delete, Home, Up, Down and Return must produce events 9 to 13 in that order. None of these
// events carries a cell, so each has row -1 and preset 0.
TEST(SpreadsheetViewTest, KeysReportTheirEventWithoutACell)
{
    Grid g;
    for (int key : {Qt::Key_Delete, Qt::Key_Home, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return})
        g.Key(key);
    ASSERT_EQ(g.owner.events.size(), 5u);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(g.owner.events[k].event, 9 + k);
        EXPECT_EQ(g.owner.events[k].row, -1);
        EXPECT_EQ(g.owner.events[k].preset, 0);
    }
}

TEST(SpreadsheetViewTest, EditingWritesTheStoreAndALockedCellRefuses)
{
    Grid g;
    // Editing the locked cell must open no editor.
    g.view.EditCell(1, 0, false);
    EXPECT_EQ(g.view.Editor(), nullptr);
    g.view.EditCell(3, 1, false);
    ASSERT_NE(g.view.Editor(), nullptr);
    g.view.Editor()->selectAll();
    // Every keystroke is written through to the store, and the owner is told which cell changed.
    QTest::keyClicks(g.view.Editor(), "New title");
    EXPECT_EQ(g.store.GetText(3, 1), "New title");
    ASSERT_FALSE(g.owner.edits.empty());
    EXPECT_EQ(g.owner.edits.back(), std::make_pair(3, 1));
    // A long text is cut to what a cell holds.
    QTest::keyClicks(g.view.Editor(), QString(200, 'x'));
    // 200 more characters are typed, but the store keeps only 31.
    EXPECT_EQ(g.store.GetText(3, 1).size(), 31u);
}

TEST(SpreadsheetViewTest, NoNotificationsWithoutCommandAndEventsOutsideCellsAreIgnored)
{
    Grid g;
    // Five pixels from the right edge is the vertical scroll bar, which is outside every cell and
    // must stay silent.
    QTest::mouseClick(&g.view, Qt::LeftButton, {}, QPoint(g.view.width() - 5, 5)); // scroll bar
    EXPECT_TRUE(g.owner.events.empty());
    // A command of 0 turns all notifications off, even for a click on a real cell.
    g.view.SetNotifyCommand(0);
    QTest::mouseClick(&g.view, Qt::LeftButton, {}, g.Centre(2, 2));
    EXPECT_TRUE(g.owner.events.empty());
}

TEST(SpreadsheetViewTest, WheelAndScrollStayInsideTheGrid)
{
    Grid g;
    // A wheel step upwards at the top must leave the top row at 0.
    QWheelEvent up(QPointF(50, 50), QPointF(50, 50), {}, QPoint(0, 120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g.view, &up);
    EXPECT_EQ(g.view.TopRow(), 0);
    // Row 25 is past the 20 rows, so the view must ignore this scroll request.
    g.view.ScrollToRow(25);
    EXPECT_EQ(g.view.TopRow(), 0);
    g.view.ScrollToRow(5);
    Render(g.view);
    // After scrolling to row 5, row 4 is off screen and row 5 is the first row shown.
    EXPECT_FALSE(g.view.CellOnScreen(4, 0));
    EXPECT_TRUE(g.view.CellOnScreen(5, 0));
    EXPECT_EQ(g.view.HitTest(g.view.CellAt(5, 1)->rect.center()), std::make_pair(5, 1));
}

// A page step of 10 is taken only when its target lies strictly between 0 and 20. Otherwise the
// bar stays where it was. For example, 11 goes down to 1, but 10 stays at 10 instead of reaching
// 0. Single steps are not limited this way.
TEST(SpreadsheetViewTest, PageStepsAreTenOnlyWhereAWholePageIsLeft)
{
    Grid g; // 20 rows: the vertical range is 0 to 20
    // The second scroll bar child is taken to be the vertical one, and the next assert checks
    // this.
    auto* bar = g.view.findChildren<QScrollBar*>().at(1);
    ASSERT_EQ(bar->orientation(), Qt::Vertical);
    struct Row
    {
        int from;
        QAbstractSlider::SliderAction action;
        int to;
    } rows[] = {
        {11, QAbstractSlider::SliderPageStepSub, 1},
        {10, QAbstractSlider::SliderPageStepSub, 10},
        {5, QAbstractSlider::SliderPageStepSub, 5},
        {0, QAbstractSlider::SliderPageStepAdd, 10},
        {9, QAbstractSlider::SliderPageStepAdd, 19},
        {10, QAbstractSlider::SliderPageStepAdd, 10},
        {15, QAbstractSlider::SliderPageStepAdd, 15},
        {15, QAbstractSlider::SliderSingleStepAdd, 16},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.from) + " action " + std::to_string(row.action));
        bar->setValue(row.from);
        bar->triggerAction(row.action);
        EXPECT_EQ(bar->value(), row.to);
        // The view's top row must follow the bar's value after every action.
        EXPECT_EQ(g.view.TopRow(), row.to);
    }
}
