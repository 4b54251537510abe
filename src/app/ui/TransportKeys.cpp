/*
 * Turns key presses in one window into transport actions from a single static table, which also
 * supplies tooltip text and the About box list. An application-wide event filter sees each key
 * press before the focused control does. Match finds the table row by key and exact Shift/Control
 * state. ControlKeepsKey lets the control keep keys it uses itself, and skipped actions pass
 * through untouched. Otherwise the press is consumed and the run callback gets the action;
 * construction installs the filter and destruction removes it.
 */
#include "app/ui/TransportKeys.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace
{
using A = CTransportKeys::Action;

// Read-only line and text edits and non-editable combo boxes are not text fields; any spin box is
// one, since it always takes typed digits.
bool IsTextField(const QWidget& w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(&w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(&w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(&w)) return !e->isReadOnly();
    if (auto* c = qobject_cast<const QComboBox*>(&w)) return c->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(&w) != nullptr;
}

bool OneOf(int key, std::initializer_list<int> keys)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
} // namespace

const std::vector<CTransportKeys::Key>& CTransportKeys::Table()
{
    // Built once, on first call. A row with an empty shown string, such as keypad Enter, still
    // matches key presses but is left out of WithKeys and ListText.
    static const std::vector<Key> table = {
        {A::PlayPause, Qt::Key_Space, false, false, "Space", "play, or pause and resume"},
        {A::PlaySelected, Qt::Key_Return, false, false, "Enter", "play the selected playlist item"},
        {A::PlaySelected, Qt::Key_Enter, false, false, "", ""},
        {A::Stop, Qt::Key_S, false, false, "S", "stop"},
        {A::Record, Qt::Key_R, false, false, "R", "record"},
        {A::SeekBack, Qt::Key_Left, false, false, "Left", "seek back 5 s"},
        {A::SeekForward, Qt::Key_Right, false, false, "Right", "seek forward 5 s"},
        {A::SeekBackLong, Qt::Key_Left, true, false, "Shift+Left", "seek back 30 s"},
        {A::SeekForwardLong, Qt::Key_Right, true, false, "Shift+Right", "seek forward 30 s"},
        {A::Previous, Qt::Key_PageUp, false, false, "PgUp", "previous playlist item"},
        {A::Next, Qt::Key_PageDown, false, false, "PgDn", "next playlist item"},
        {A::ChangeFile, Qt::Key_O, false, true, "Ctrl+O", "change the current file"},
        {A::Playlist, Qt::Key_L, false, true, "Ctrl+L", "show or hide the playlist window"},
        {A::Equalizer, Qt::Key_E, false, true, "Ctrl+E", "show or hide the equalizer window"},
        {A::Exit, Qt::Key_Q, false, true, "Ctrl+Q", "exit"},
        {A::Help, Qt::Key_F1, false, false, "F1", "the manual"},
    };
    return table;
}

QString CTransportKeys::WithKeys(const QString& text, Action action)
{
    QStringList keys;
    // For example, WithKeys("Play", PlaySelected) gives "Play (Enter)", because the keypad Enter
    // row has an empty shown string and is skipped.
    for (const Key& k : Table())
        if (k.action == action && *k.shown) keys << QString::fromUtf8(k.shown);
    if (keys.isEmpty()) return text;
    return text + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString CTransportKeys::ListText()
{
    QString text;
    for (const Key& k : Table())
        if (*k.shown)
            text += QString::fromUtf8(k.shown) + QStringLiteral(": ") +
                    QString::fromUtf8(k.meaning) + QLatin1Char('\n');
    return text;
}

bool CTransportKeys::Match(const QKeyEvent& event, Action* action)
{
    // Dropping the keypad flag lets keypad keys match like main-keyboard ones. All other modifiers
    // must equal the row exactly: Shift+Left gives SeekBackLong, while Ctrl+Left and Alt+Space
    // match nothing. The first matching row wins.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    for (const Key& k : Table())
    {
        Qt::KeyboardModifiers want;
        if (k.shift) want |= Qt::ShiftModifier;
        if (k.control) want |= Qt::ControlModifier;
        if (event.key() == k.key && mods == want)
        {
            *action = k.action;
            return true;
        }
    }
    return false;
}

bool CTransportKeys::ControlKeepsKey(const QWidget& control, const QKeyEvent& event)
{
    const int key = event.key();
    // Alt counts here although no table row uses it.
    const bool command = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // In a text field every key is kept except F1, PgUp, PgDn and anything with Ctrl or Alt. So
    // Ctrl+Q still exits while typing, but Space and S type.
    if (IsTextField(control))
        return !command && !OneOf(key, {Qt::Key_F1, Qt::Key_PageUp, Qt::Key_PageDown});
    if (qobject_cast<const QAbstractButton*>(&control)) return key == Qt::Key_Space;
    if (qobject_cast<const QAbstractSlider*>(&control))
        return OneOf(key, {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp,
                           Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End});
    if (qobject_cast<const QComboBox*>(&control))
        return OneOf(key, {Qt::Key_Up, Qt::Key_Down, Qt::Key_Space});
    return false;
}

CTransportKeys::CTransportKeys(QWidget& window, std::function<void(Action)> run,
                               std::vector<Action> skipped)
    : QObject(&window), window_(&window), run_(std::move(run)), skipped_(std::move(skipped))
{
    // On the application: a key reaches the focused control before its window, and the
    // control's own use of it (a button's Space, a slider's arrows) must be known first.
    qApp->installEventFilter(this);
}

CTransportKeys::~CTransportKeys()
{
    qApp->removeEventFilter(this);
}

bool CTransportKeys::eventFilter(QObject* watched, QEvent* event)
{
    // window_ is a QPointer, so once the window is destroyed the filter stops acting.
    if (event->type() != QEvent::KeyPress || !window_) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    // Only widgets inside this top-level window are handled; dialogs and other windows keep their
    // keys.
    if (!control || control->window() != window_) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    Action action;
    // Returning false lets Qt deliver the key to the control as usual.
    if (!Match(key, &action) || ControlKeepsKey(*control, key)) return false;
    if (std::find(skipped_.begin(), skipped_.end(), action) != skipped_.end()) return false;
    key.accept();
    // Held down, only the seek keys repeat; a held Space must not flicker between play and pause.
    const bool seek = action == Action::SeekBack || action == Action::SeekForward ||
                      action == Action::SeekBackLong || action == Action::SeekForwardLong;
    if (!key.isAutoRepeat() || seek) run_(action);
    return true;
}
