#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

// The keys of the main window and the playlist window: one table, read by the windows, their
// tooltips, the About box and the manual page's list. A key acts only when the focused
// control has no use of its own for it (typing in a text field, Space on a button, the arrows
// on a slider); it then runs the action the matching button would.
class CTransportKeys : public QObject
{
    Q_OBJECT
public:
    enum class Action
    {
        PlayPause,
        PlaySelected,
        Stop,
        Record,
        SeekBack,
        SeekForward,
        SeekBackLong,
        SeekForwardLong,
        Previous,
        Next,
        ChangeFile,
        Playlist,
        Equalizer,
        Exit,
        Help
    };
    struct Key
    {
        Action action;
        int key; // Qt::Key
        bool shift, control;
        const char* shown;   // as the user reads it: "Shift+Left"
        const char* meaning; // "seek back 30 s"
    };
    static constexpr int kShortSeekSeconds = 5;
    static constexpr int kLongSeekSeconds = 30;

    // Every key, in the order the About box lists them.
    static const std::vector<Key>& Table();
    // "Play (Space)": a tooltip with the keys of action (text unchanged when it has none).
    static QString WithKeys(const QString& text, Action action);
    // The table as lines for the About box, "Space: play, or pause and resume".
    static QString ListText();
    // The action of a key press, if it names one.
    static bool Match(const QKeyEvent& event, Action* action);
    // True when the control that received the key uses it itself.
    static bool ControlKeepsKey(const QWidget& control, const QKeyEvent& event);

    // Watches the key presses of window (and its controls) and runs the actions it has with
    // run; skipped are the ones the window's own view answers (e.g. Enter in the playlist grid).
    CTransportKeys(QWidget& window, std::function<void(Action)> run,
                   std::vector<Action> skipped = {});
    ~CTransportKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<void(Action)> run_;
    std::vector<Action> skipped_;
};
