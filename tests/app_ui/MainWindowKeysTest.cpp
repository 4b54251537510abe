/*
 * Checks the main window's keyboard and screen-reader side: transport keys, list and window
 * shortcuts, keys kept by a focused editor or button, tooltips and the About box naming each key,
 * Tab order, spoken names, and dialogs closed by Escape. The helpers walk a window's child
 * widgets. IsInteractive picks the controls Tab must reach and a reader must name, and TabChain
 * follows nextInFocusChain from a start control. Unnamed and Unreached return the offending
 * controls as one string, so an empty string means the check passed. Most tests show the window
 * before any key is sent.
 */
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "app/ui/AboutBox.h"
#include "app/ui/PlaylistWindow.h"
#include "app/ui/TransportKeys.h"
#include "devices/WavePlayer.h"
#include "devices/WaveRecorder.h"
#include "display/ui/NotifyEdit.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SpreadsheetView.h"
#include "eq/ui/EqualizerWindow.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
using Keys = CTransportKeys;

QString PositionText(CMainWindow& w)
{
    // Reads control 1028 as a QLineEdit and trims its text, e.g. "00:00:05".
    return static_cast<QLineEdit*>(w.Control(1028))->text().trimmed();
}

// The controls a user can reach or work: what Tab must reach and a screen reader must name.
bool IsInteractive(const QWidget& w)
{
    // Controls hidden within their window, or disabled, need neither Tab nor a name.
    if (!w.isVisibleTo(w.window()) || !w.isEnabled()) return false;
    // A view's own scroll bars and a spin box's text are parts of their control.
    if (qobject_cast<const QScrollBar*>(&w) && !(w.focusPolicy() & Qt::TabFocus)) return false;
    if (w.parentWidget() && qobject_cast<const QAbstractSpinBox*>(w.parentWidget())) return false;
    // Anything that takes Tab focus counts. Otherwise only buttons, sliders, combo boxes and
    // editable line edits count, so labels and read-only fields are left out.
    if (w.focusPolicy() & Qt::TabFocus) return true;
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QAbstractSlider*>(&w) ||
           qobject_cast<const QComboBox*>(&w) ||
           (qobject_cast<const QLineEdit*>(&w) && !static_cast<const QLineEdit&>(w).isReadOnly());
}

QString SpokenName(QWidget& w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&w);
    // Without an accessible interface the name is empty, and Unnamed then reports the control.
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// Every interactive control of window without a name a screen reader can speak.
std::string Unnamed(QWidget& window)
{
    QStringList missing;
    // Only widgets whose own window is this one are listed. Each entry gives the class, the object
    // name and the position, so the control can be found.
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->window() == &window && IsInteractive(*w) && SpokenName(*w).isEmpty())
            missing << QStringLiteral("%1 '%2' at %3,%4")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(w->x())
                           .arg(w->y());
    return missing.join(QStringLiteral("; ")).toStdString();
}

// The controls Tab visits from start until it comes back round (at most limit steps).
std::vector<QWidget*> TabChain(QWidget& start, int limit = 200)
{
    // The start is always the first entry, even when it takes no Tab. The walk ends on the way
    // back to the start or after limit steps, so an open chain still ends.
    std::vector<QWidget*> chain{&start};
    for (QWidget* w = start.nextInFocusChain(); w != &start && limit-- > 0;
         w = w->nextInFocusChain())
        if (w->window() == start.window() && w->isVisibleTo(w->window()) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            chain.push_back(w);
    return chain;
}

// Controls Tab never reaches.
std::string Unreached(QWidget& window, const std::vector<QWidget*>& chain)
{
    QStringList missing;
    // Lists interactive controls of this window that are missing from the chain, by class and
    // spoken name.
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->window() == &window && IsInteractive(*w) &&
            std::find(chain.begin(), chain.end(), w) == chain.end())
            missing << QStringLiteral("%1 '%2'").arg(
                QString::fromLatin1(w->metaObject()->className()), SpokenName(*w));
    return missing.join(QStringLiteral("; ")).toStdString();
}

void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // keyClick sends both press and release to the target widget.
    QTest::keyClick(target, key, mods);
}
} // namespace

TEST(MainWindowKeysTest, TransportKeysDriveTheControllerAsTheButtonsDo)
{
    WindowRig rig("", "", 1.0);
    rig.w->show();
    auto& c = rig.w->Controller();
    c.ChangeFile(rig.Wave("tone.wav", 60));
    QWidget* w = rig.w.get();

    // Space first starts play and then pauses it. Each state change is awaited by pumping events.
    Press(w, Qt::Key_Space);
    ASSERT_TRUE(PumpUntil([&] { return c.Player() && c.Player()->IsPlaying(); }));
    Press(w, Qt::Key_Space);
    ASSERT_TRUE(PumpUntil([&] { return c.Player()->IsPaused(); }));

    // Seeking while paused: the position moves, the pause stays, the file's ends hold it.
    struct Row
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* position;
    } rows[] = {
        {Qt::Key_Left, Qt::ShiftModifier, "00:00:00"},
        {Qt::Key_Left, Qt::NoModifier, "00:00:00"},
        {Qt::Key_Right, Qt::NoModifier, "00:00:05"},
        {Qt::Key_Right, Qt::ShiftModifier, "00:00:35"},
        {Qt::Key_Left, Qt::NoModifier, "00:00:30"},
        {Qt::Key_Left, Qt::ShiftModifier, "00:00:00"},
        {Qt::Key_Right, Qt::ShiftModifier, "00:00:30"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(QKeySequence(row.key | row.mods).toString().toStdString() + " to " +
                     row.position);
        Press(w, row.key, row.mods);
        EXPECT_EQ(PositionText(*rig.w).toStdString(), row.position);
        EXPECT_EQ(c.GetState(), CMainController::kPlaying);
        EXPECT_TRUE(c.Player()->IsPaused());
    }
    // Going on plays from the place the keys chose.
    Press(w, Qt::Key_Space);
    ASSERT_TRUE(PumpUntil([&] { return c.Player()->IsPlaying(); }));
    // One Tick runs before the position is read. Play resumed from 30, so the position is at least
    // 30.
    c.Tick();
    EXPECT_GE(c.Player()->GetPosition(), 30);

    Press(w, Qt::Key_S);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
    // Stopped, the keys choose where the next play starts, within the file.
    Press(w, Qt::Key_Right, Qt::ShiftModifier);
    Press(w, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(PositionText(*rig.w).toStdString(), "00:00:59");
    // A new path in the rig's folder becomes the current file, and R then records into it.
    c.ChangeFile(rig.dir.File("take.wav"));
    Press(w, Qt::Key_R);
    EXPECT_EQ(c.GetState(), CMainController::kRecording);
    Press(w, Qt::Key_Left); // nothing to seek in a take
    EXPECT_EQ(c.GetState(), CMainController::kRecording);
    Press(w, Qt::Key_Space);
    EXPECT_TRUE(PumpUntil([&] { return c.Recorder()->IsPaused(); }));
    Press(w, Qt::Key_S);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
}

TEST(MainWindowKeysTest, ListKeysWindowKeysAndExitGoThroughTheWindowsCommands)
{
    WindowRig rig("", "", 1.0);
    rig.w->show();
    auto& c = rig.w->Controller();
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_TRUE(c.Playlist().AppendItem(rig.Wave(name, 60)));
    c.Playlist().Renumber();
    QWidget* w = rig.w.get();

    // Ctrl+L opens the playlist window, whose grid plays its selected row on Enter.
    Press(w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(rig.w->PlaylistWindow(), nullptr);
    ASSERT_TRUE(rig.w->PlaylistWindow()->IsVisible());
    CSpreadsheetView& grid = rig.w->PlaylistWindow()->View();
    Render(grid);
    // Grid row 2 plays ItemPath(1) and row 3 plays ItemPath(2): a grid row is one more than its
    // item index.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellAt(2, 1)->rect.center());
    Press(&grid, Qt::Key_Return);
    ASSERT_EQ(c.GetState(), CMainController::kPlaying);
    EXPECT_EQ(c.GetCurrentFile(), c.Playlist().ItemPath(1));

    struct Row
    {
        QWidget* window;
        Qt::Key key;
        int item; // the playing item afterwards
    } rows[] = {{&grid, Qt::Key_PageDown, 2},
                {&grid, Qt::Key_PageUp, 1},
                {w, Qt::Key_PageUp, 0},
                {w, Qt::Key_PageDown, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE((row.window == w ? "main window " : "playlist ") +
                     QKeySequence(row.key).toString().toStdString());
        Press(row.window, row.key);
        EXPECT_EQ(c.GetState(), CMainController::kPlaying);
        EXPECT_EQ(c.GetCurrentFile(), c.Playlist().ItemPath(row.item));
    }
    // The playlist window's keys are the main window's: Space pauses, S stops.
    Press(&grid, Qt::Key_Space);
    EXPECT_TRUE(PumpUntil([&] { return c.Player()->IsPaused(); }));
    Press(&grid, Qt::Key_S);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);

    // Enter in the main window plays the selected item too.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellAt(3, 1)->rect.center());
    Press(w, Qt::Key_Enter);
    EXPECT_EQ(c.GetState(), CMainController::kPlaying);
    EXPECT_EQ(c.GetCurrentFile(), c.Playlist().ItemPath(2));

    // Ctrl+L pressed in the grid hides the playlist window again.
    Press(&grid, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(rig.w->PlaylistWindow()->IsVisible());
    // Ctrl+E toggles the equalizer, so only the change from its earlier visibility is checked.
    const bool eqShown = rig.w->EqualizerWindow()->isVisible();
    Press(w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_NE(rig.w->EqualizerWindow()->isVisible(), eqShown);

    // Ctrl+O: the current-file chooser, after a stop.
    bool chooser = false;
    // The handler only notes the chooser and rejects it, so the key press returns. The controller
    // must be stopped afterwards.
    WhenModal<QFileDialog>(
        [&](QFileDialog& d)
        {
            chooser = true;
            d.reject();
        });
    Press(w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(chooser);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);

    Press(w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(c.ExitRequested());
}

TEST(MainWindowKeysTest, AKeyTheFocusedControlUsesStaysWithIt)
{
    WindowRig rig;
    rig.w->show();
    auto& c = rig.w->Controller();
    c.ChangeFile(rig.Wave("tone.wav", 30));
    ASSERT_TRUE(c.Playlist().AppendItem(rig.Wave("a.wav", 1)));
    c.Playlist().Renumber();

    // Typing in the playlist's cell editor: Space, S and R are letters there.
    rig.w->RunMenuCommand(57682);
    CSpreadsheetView& grid = rig.w->PlaylistWindow()->View();
    Render(grid);
    // A right click on grid row 1, column 3 must bring up the cell editor; the ASSERT stops the
    // test if there is none.
    QTest::mouseClick(&grid, Qt::RightButton, {}, grid.CellAt(1, 3)->rect.center());
    QLineEdit* editor = grid.Editor();
    ASSERT_NE(editor, nullptr);
    editor->clear();
    for (Qt::Key key : {Qt::Key_S, Qt::Key_Space, Qt::Key_R})
        Press(editor, key);
    // The keys arrive as text: S, Space and R type "s r", and the player stays stopped.
    EXPECT_EQ(editor->text(), QStringLiteral("s r"));
    EXPECT_EQ(c.GetState(), CMainController::kStopped);

    // Space on a button Tab reached presses that button, not PLAY.
    QWidget* compact = rig.w->Control(1045);
    Press(compact, Qt::Key_Space);
    EXPECT_EQ(rig.w->ViewType(), 1);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
    // A click leaves the keys with the window: Space then plays.
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_EQ(rig.w->ViewType(), 0);
    EXPECT_FALSE(compact->hasFocus());
    Press(rig.w.get(), Qt::Key_Space);
    EXPECT_EQ(c.GetState(), CMainController::kPlaying);
    // Stops the play started above before the rig is torn down.
    Press(rig.w.get(), Qt::Key_S);
}

TEST(MainWindowKeysTest, TooltipsAndTheAboutBoxShowEveryKey)
{
    WindowRig rig;
    const QString about = CAboutBox::Text(100);
    QFile page(QStringLiteral(TESSARO_TEST_DATA "/../../data/man/tessaro.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll());
    const QString keysSection = manual.mid(manual.indexOf(QStringLiteral(".SH KEYS")));
    for (const Keys::Key& k : Keys::Table())
    {
        // Entries with an empty shown text have no key to list and are skipped.
        if (!*k.shown) continue;
        SCOPED_TRACE(k.shown);
        // The About text must list each key as "key: ", and the manual's text from ".SH KEYS" on
        // must name it.
        EXPECT_TRUE(about.contains(QString::fromUtf8(k.shown) + QStringLiteral(": ")));
        EXPECT_TRUE(keysSection.contains(QString::fromUtf8(k.shown)));
    }
    struct Row
    {
        int id;
        const char* tip;
    } rows[] = {{1008, "Play (Space)"},  {1009, "Pause (Space)"}, {1007, "Stop (S)"},
                {1006, "Record (R)"},    {1012, "(PgUp)"},        {1013, "(PgDn)"},
                {57671, "(Ctrl+O)"},     {57682, "(Ctrl+L)"},     {1096, "(Ctrl+E)"},
                {1040, "Exit (Ctrl+Q)"}, {1051, "(F1)"},          {1027, "Shift+Left"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.tip);
        EXPECT_TRUE(rig.w->Control(row.id)->toolTip().contains(QString::fromUtf8(row.tip)))
            << rig.w->Control(row.id)->toolTip().toStdString();
    }
    // The list's buttons keep their keys when the controller renames them.
    ASSERT_TRUE(rig.w->Controller().Playlist().AppendItem(rig.Wave("a.wav", 1)));
    // With one item in the list, OnReplay relabels the list buttons; control 1013's tooltip must
    // still end in "(PgDn)".
    rig.w->Controller().OnReplay();
    EXPECT_TRUE(rig.w->Control(1013)->toolTip().endsWith(QStringLiteral("(PgDn)")));
    rig.w->RunMenuCommand(57682);
    // The playlist window's own buttons with id 1007 must carry the stop key as well.
    for (CSkinButton* b : rig.w->PlaylistWindow()->View().findChildren<CSkinButton*>())
        if (b->Id() == 1007)
        {
            EXPECT_EQ(b->toolTip(), QStringLiteral("STOP (S)"));
        }
}

TEST(MainWindowKeysTest, TabReachesEveryControlInReadingOrder)
{
    WindowRig rig;
    rig.w->show();
    QWidget& window = *rig.w;
    // The window must be active before Tab moves focus between its controls.
    rig.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.w.get()));
    QWidget* first = rig.w->Control(1051); // "?": the title strip's first control
    const std::vector<QWidget*> chain = TabChain(*first);
    EXPECT_EQ(Unreached(window, chain), "");
    // Reading order: on one line to the right, in one column downwards.
    for (size_t i = 1; i < chain.size(); ++i)
    {
        const QRect a = chain[i - 1]->geometry(), b = chain[i]->geometry();
        SCOPED_TRACE(SpokenName(*chain[i - 1]).toStdString() + " -> " +
                     SpokenName(*chain[i]).toStdString());
        // Two controls share a line when their vertical spans overlap, and a column when their
        // horizontal spans overlap. Pairs that overlap both ways, or neither way, are not checked.
        const bool sameLine = a.top() < b.bottom() && b.top() < a.bottom();
        const bool sameColumn = a.left() < b.right() && b.left() < a.right();
        if (sameLine && !sameColumn)
        {
            EXPECT_GT(b.left(), a.left());
        }
        if (sameColumn && !sameLine)
        {
            EXPECT_GT(b.top(), a.top());
        }
    }
    // Tab itself walks the same chain, back round to the start.
    first->setFocus();
    // chain.size() presses go round once: the last press must land on the first control again, at
    // index i % size.
    for (size_t i = 1; i <= chain.size(); ++i)
    {
        Press(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chain[i % chain.size()]) << i;
    }

    rig.w->RunMenuCommand(57682);
    CSpreadsheetView& grid = rig.w->PlaylistWindow()->View();
    // The playlist grid gets only the reach check, starting from the grid itself.
    EXPECT_EQ(Unreached(grid, TabChain(grid)), "");
}

TEST(MainWindowKeysTest, EveryControlOfTheWindowsHasAName)
{
    WindowRig rig;
    rig.w->show();
    // The two commands bring up the playlist and equalizer windows that the rows below read.
    rig.w->RunMenuCommand(57682);
    rig.w->RunMenuCommand(1096);
    ASSERT_NE(rig.w->EqualizerWindow(), nullptr);
    struct Row
    {
        const char* name;
        QWidget* window;
    } rows[] = {{"main window", rig.w.get()},
                {"playlist window", &rig.w->PlaylistWindow()->View()},
                {"equalizer window", rig.w->EqualizerWindow()}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unnamed(*row.window), "");
    }
}

TEST(MainWindowKeysTest, EveryDialogIsReachedByTabNamedAndClosedByEscapeAlone)
{
    WindowRig rig;
    rig.w->show();
    struct Row
    {
        const char* name;
        int id;
    } rows[] = {{"About", 57685},   {"Config", 57675}, {"Extract", 57673}, {"Batch", 1092},
                {"Convert", 57683}, {"Taper", 57674},  {"Effect", 57681},  {"New format", 1067}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every dialog the click opens (a message before its tool, too) is looked at and
        // closed with Escape.
        std::vector<std::string> seen;
        std::string unnamed, unreached;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout,
                         [&]
                         {
                             auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                             if (!d || d->property("looked").toBool()) return;
                             d->setProperty("looked", true);
                             seen.push_back(d->windowTitle().toStdString());
                             unnamed += Unnamed(*d);
                             // Tab starts at the dialog's focused control, or at the dialog itself
                             // when nothing has focus.
                             QWidget* start = d->focusWidget() ? d->focusWidget() : d;
                             unreached += Unreached(*d, TabChain(*start));
                             Press(d, Qt::Key_Escape);
                         });
        poll.start();
        rig.Click(row.id);
        // At least one dialog must have been seen, and afterwards no modal dialog may be left
        // open.
        ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
        EXPECT_TRUE(PumpUntil([] { return !QApplication::activeModalWidget(); }));
        poll.stop();
        EXPECT_EQ(unnamed, "");
        EXPECT_EQ(unreached, "");
        // Escape may close only the dialogs: the main window stays and no exit is requested.
        EXPECT_TRUE(rig.w->isVisible());
        EXPECT_FALSE(rig.w->Controller().ExitRequested());
    }
}

TEST(MainWindowKeysTest, EscapeInTheAssociationDialogLeavesTheConfigurationOpen)
{
    WindowRig rig;
    rig.w->show();
    rig.Click(57675);
    // Click returns while the configuration dialog is the active modal widget.
    auto* config = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(config, nullptr);
    // QPointer turns null if the dialog is deleted, so its closing can be checked without touching
    // a freed object.
    QPointer<QDialog> guard = config;
    bool associationSeen = false;
    WhenModal<QDialog>(
        [&](QDialog& d)
        {
            // The handler skips the configuration dialog itself and acts only on the association
            // dialog.
            if (&d == config) return;
            associationSeen = true;
            EXPECT_EQ(Unnamed(d), "");
            Press(&d, Qt::Key_Escape);
        });
    for (QAbstractButton* b : config->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("Associate...")) b->click();
    EXPECT_TRUE(associationSeen);
    // A short wait lets any closing that the Escape triggers take place before the configuration
    // dialog is checked.
    QTest::qWait(50);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(config->isVisible());
    Press(config, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_TRUE(rig.w->isVisible());
}
