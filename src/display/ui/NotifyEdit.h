#pragma once
#include <QColor>
#include <QLineEdit>

class IMessageSink;

// A single-line edit that paints itself in a focused and an unfocused colour scheme, draws
// selectable border lines, and hands a right-button release to its window instead of opening
// its own context menu.
class CNotifyEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum Border
    {
        kTop = 1,
        kBottom = 2,
        kLeft = 4,
        kRight = 8,
        kThick = 16, // lines 3 pixels wide instead of 1
    };

    // messages: where "Can not locate window owner." goes; null shows a message box.
    CNotifyEdit(QWidget* parent, int id, IMessageSink* messages = nullptr);

    int Id() const { return id_; }
    bool HasFocus() const { return hasFocus_; }

    // The owner sets these right after construction.
    QColor focusedText{0, 0, 0};
    QColor focusedBackground{255, 255, 0};
    QColor normalText{0, 255, 0};
    QColor normalBackground{128, 128, 128};
    int borderFlags = kTop | kBottom | kLeft | kRight;
    QColor borderColour{0, 0, 0};

signals:
    // A right-button release inside the edit, for its top-level window: (control id, 0).
    void RightButtonUp(int id, int lParam);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyColours();

    int id_;
    IMessageSink* messages_;
    bool hasFocus_ = false;
};
