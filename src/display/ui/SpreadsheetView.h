#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class CCellStore;
class CNotifyEdit;
class CSkinButton;
class QScrollBar;
class CSpreadsheetView;

// What the view tells its owner; the owner may overwrite action before returning.
struct SpreadsheetNotification
{
    enum Event
    {
        kLeftDown = 1,
        kLeftUp = 2,
        kDoubleClick = 3,
        kRightDown = 4,
        kRightUp = 5,
        kFilesDropped = 7,
        kDragEnded = 8,
        kDeleteKey = 9,
        kHomeKey = 10,
        kUpKey = 11,
        kDownKey = 12,
        kEnterKey = 13,
    };
    CSpreadsheetView* sender = nullptr;
    int event = 0;
    int column = -1;
    int row = -1;
    int action = 0;
    QString eventName;   // "OnLButtonDown()" and so on
    QStringList dropped; // local paths of a drop (event 7)
};

// The window that owns a view answers its notifications synchronously and receives its
// button commands and the "cell text changed" note.
class ISpreadsheetOwner
{
public:
    virtual ~ISpreadsheetOwner() = default;
    // command: the view's notification command.
    virtual void OnSpreadsheetNotify(int command, SpreadsheetNotification& record) = 0;
    // A bottom button was pressed.
    virtual void OnSpreadsheetCommand(int command) = 0;
    // The in-place editor changed a cell (the store holds the new text already).
    virtual void OnSpreadsheetCellEdited(int /*row*/, int /*column*/) {}
};

// A grid window over a cell store: its own scroll bars, command buttons along the bottom,
// per-cell colours, borders and locks, selection, in-place editing, dragging a cell to another
// row and dropping files, with every click and key decided by the owner.
class CSpreadsheetView : public QWidget
{
    Q_OBJECT
public:
    struct Cell
    {
        bool locked = false;
        bool selected = false;
        QColor selectedBackground{255, 255, 0};
        QColor normalBackground{128, 128, 128};
        QColor border{0, 0, 0};
        QRect rect; // where drawn last; null while off screen
        int xOffset = 0;
        int yOffset = 0;
        int width = 60;
        int height = 20;
        int borderFlags = 15; // 1 top, 2 bottom, 4 left, 8 right, 16 three-pixel lines
        QColor selectedText{0, 0, 0};
        QColor normalText{0, 255, 0};
        QString text;
    };
    struct Colours
    {
        QColor selectedBackground, normalBackground, border, selectedText, normalText;
    };

    static constexpr int kBarThickness = 15;
    static constexpr int kButtonReserve = 25;
    static constexpr int kMaxButtons = 10;
    static constexpr int kEditIdBase = 100;

    CSpreadsheetView(ISpreadsheetOwner* owner, QColor background);
    ~CSpreadsheetView() override;

    // False for grids of 65536 cells or more or a store not created.
    bool Create(const QString& title, CCellStore* store);
    CSkinButton* AddButton(const QString& text, int command);

    void SetCellColours(int r, int c, const Colours& colours);
    void SetColumnWidth(int c, int pixels);
    void LockCell(int r, int c);
    void UnlockCell(int r, int c);
    void SetNotifyCommand(int id) { notifyCommand_ = id; }
    void SetEditColourOverride(bool on, const Colours& colours);
    void SetLockedMessage(bool on) { lockedMessage_ = on; }
    void SetAcceptFiles(bool on) { setAcceptDrops(on); }

    void Refresh();
    void ClearSelection();
    void SelectCell(int r, int c, int mode);
    void SelectRow(int r, int mode);
    void SelectColumn(int c, int mode);
    int FirstSelectedRow(int fromRow, int column) const;
    int TopRow() const;
    void ScrollToRow(int r);
    bool CellOnScreen(int r, int c) const;

    // Opens the in-place editor on the cell (refused for a locked cell).
    void EditCell(int r, int c, bool overrideColours);
    CNotifyEdit* Editor() const { return editor_; }
    void CloseEditor();

    const Cell* CellAt(int r, int c) const;
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    // The cell whose last drawn rectangle holds p, as (row, column), or (-1, -1).
    std::pair<int, int> HitTest(QPoint p) const;
    QRect GridArea() const;
    // Rows repainted by the last paint (for measuring how much a change costs).
    int LastPaintedRows() const { return lastPaintedRows_; }

signals:
    void LockedMessage(const QString& text);
    // The user closed the window (it is only hidden).
    void ClosedByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Cell* At(int r, int c);
    void Notify(SpreadsheetNotification& n);
    bool ApplySelectionAction(int action, int r, int c);
    void RepaintCell(int r, int c);
    void RepaintRow(int r);
    void LayoutChildren();
    void DrawCell(class QPainter& p, const Cell& cell, QPoint slot) const;
    void OnEditorText(const QString& text);

    ISpreadsheetOwner* owner_;
    QColor background_;
    CCellStore* store_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
    std::vector<Cell> cells_;
    std::vector<int> columnWidths_;
    std::vector<int> rowHeights_;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    std::vector<CSkinButton*> buttons_;
    CNotifyEdit* editor_ = nullptr;
    int editRow_ = -1;
    int editColumn_ = -1;
    int notifyCommand_ = 0;
    bool overrideColours_ = false;
    Colours override_{};
    bool lockedMessage_ = false;
    bool dragging_ = false;
    int dragRow_ = -1;
    int dragColumn_ = -1;
    QPoint pressPoint_;
    QPoint dragPoint_;
    QPoint lastPointer_{-1, -1};
    int lastPaintedRows_ = 0;
};
