/*
 * Shows a CCellStore as a grid of cells in its own top-level window, with scroll bars, optional
 * command buttons and a single-cell line editor. Each cell keeps a copy of its text, colours,
 * border flags, lock and selection state and the rectangle it had in the last paint; paintEvent
 * rewrites those rectangles, and hit testing, repainting and editor placement read them. Mouse and
 * key events become SpreadsheetNotification records passed to the owner, which answers in n.action
 * what to select, drag or edit. Edits go straight to the store and the owner. Create must succeed
 * before any cells exist.
 */
#include "display/ui/SpreadsheetView.h"

#include "display/CellStore.h"
#include "display/ui/NotifyEdit.h"
#include "display/ui/SkinButton.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

namespace
{
// Create refuses grids with this many cells or more.
constexpr int kMaxCells = 65536;
// Edited text is cut to this many characters, both by the editor's max length and when it is
// stored.
constexpr int kMaxEditChars = 126;
// Band at the grid's top or bottom in which a drag scrolls one row per mouse move.
constexpr int kDragEdge = 10;
constexpr int kPage = 10;
// Near-black fill of the slot that a dragged cell has left.
const QColor kDragSlot(4, 0, 0);
} // namespace

// Widths and heights are sized for the store's maximum dimensions, 60 and 20 pixels each,
// independent of any store's actual size.
CSpreadsheetView::CSpreadsheetView(ISpreadsheetOwner* owner, QColor background)
    : QWidget(nullptr, Qt::Window), owner_(owner), background_(background),
      columnWidths_(CCellStore::kMaxColumns, 60), rowHeights_(CCellStore::kMaxRows, 20)
{
    setMinimumSize(150, 150);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Opaque painting holds because paintEvent fills the grid, the corner and the button strip
    // completely.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    vBar_->setPageStep(kPage);
    hBar_->setPageStep(kPage);
    for (QScrollBar* bar : {hBar_, vBar_})
    {
        // Any scroll closes the editor, which would otherwise stay where its cell used to be.
        connect(bar, &QScrollBar::valueChanged, this,
                [this]
                {
                    CloseEditor();
                    update();
                });
        // A page is 10 rows or columns, taken only when a whole page is there to step over:
        // back from position 11 on, forward while the position is below maximum - 10.
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [bar](int action)
                {
                    const int at = bar->value();
                    if (action == QAbstractSlider::SliderPageStepSub)
                        bar->setSliderPosition(at >= kPage + 1 ? at - kPage : at);
                    else if (action == QAbstractSlider::SliderPageStepAdd)
                        bar->setSliderPosition(at < bar->maximum() - kPage ? at + kPage : at);
                });
    }
}

CSpreadsheetView::~CSpreadsheetView() = default;

// Binds the view to a store once: a null or uncreated store, a second call, or a grid of 65536
// cells or more returns false and changes nothing.
bool CSpreadsheetView::Create(const QString& title, CCellStore* store)
{
    if (!store || !store->IsCreated() || store_) return false;
    if (store->GetRows() * store->GetColumns() >= kMaxCells) return false;
    store_ = store;
    rows_ = store->GetRows();
    columns_ = store->GetColumns();
    // 16 spare cells follow the grid; At never hands them out.
    cells_.assign(static_cast<size_t>(rows_) * columns_ + 16, Cell{});
    setWindowTitle(title);
    // The ranges end at rows_ and columns_, one past the last index, which is why paintEvent
    // clamps the scroll values back to the last row and column.
    hBar_->setRange(0, columns_);
    vBar_->setRange(0, rows_);
    Refresh();
    LayoutChildren();
    return true;
}

// At most kMaxButtons buttons, else null; each click passes its command to the owner. The first
// button also makes GridArea reserve the strip below the grid.
CSkinButton* CSpreadsheetView::AddButton(const QString& text, int command)
{
    if (static_cast<int>(buttons_.size()) >= kMaxButtons) return nullptr;
    auto* b = new CSkinButton(this, command, text, background_, nullptr, 0);
    connect(b, &QAbstractButton::clicked, this,
            [this, command]
            {
                if (owner_) owner_->OnSpreadsheetCommand(command);
            });
    buttons_.push_back(b);
    LayoutChildren();
    return b;
}

// The one bounds check for cell access, returning null outside the grid; rows lie one after
// another, so row 2, column 3 of a 5-column grid is index 13.
CSpreadsheetView::Cell* CSpreadsheetView::At(int r, int c)
{
    if (r < 0 || r >= rows_ || c < 0 || c >= columns_) return nullptr;
    return &cells_[static_cast<size_t>(r) * columns_ + c];
}

const CSpreadsheetView::Cell* CSpreadsheetView::CellAt(int r, int c) const
{
    // Reuses At's bounds check and indexing for const callers.
    return const_cast<CSpreadsheetView*>(this)->At(r, c);
}

void CSpreadsheetView::SetCellColours(int r, int c, const Colours& k)
{
    if (Cell* cell = At(r, c))
    {
        cell->selectedBackground = k.selectedBackground;
        cell->normalBackground = k.normalBackground;
        cell->border = k.border;
        cell->selectedText = k.selectedText;
        cell->normalText = k.normalText;
        // RepaintCell does nothing for a cell off screen; its new colours appear when it next
        // scrolls into view.
        RepaintCell(r, c);
    }
}

// Checks c against kMaxColumns, not columns_, so a width can be set before Create; only cells that
// exist also take the width as their body width.
void CSpreadsheetView::SetColumnWidth(int c, int pixels)
{
    if (c < 0 || c >= CCellStore::kMaxColumns || pixels < 1) return;
    columnWidths_[c] = pixels;
    for (int r = 0; r < rows_; ++r)
        if (Cell* cell = At(r, c)) cell->width = pixels;
    update();
}

void CSpreadsheetView::LockCell(int r, int c)
{
    if (Cell* cell = At(r, c)) cell->locked = true;
}

void CSpreadsheetView::UnlockCell(int r, int c)
{
    if (Cell* cell = At(r, c)) cell->locked = false;
}

void CSpreadsheetView::SetEditColourOverride(bool on, const Colours& colours)
{
    overrideColours_ = on;
    override_ = colours;
}

// Copies every cell's text from the store, decoded as UTF-8 and cut to 127 characters.
void CSpreadsheetView::Refresh()
{
    if (!store_) return;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
        {
            QString text = QString::fromUtf8(store_->Cell(r, c));
            At(r, c)->text = text.left(127);
        }
    update();
}

void CSpreadsheetView::ClearSelection()
{
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (Cell* cell = At(r, c); cell->selected)
            {
                cell->selected = false;
                RepaintCell(r, c);
            }
}

void CSpreadsheetView::SelectCell(int r, int c, int mode)
{
    Cell* cell = At(r, c);
    if (!cell) return;
    const bool was = cell->selected;
    // Mode 2 toggles, 1 selects, 0 or any other value deselects; a repaint follows only an actual
    // change.
    cell->selected = mode == 2 ? !was : mode == 1;
    if (cell->selected != was) RepaintCell(r, c);
}

void CSpreadsheetView::SelectRow(int r, int mode)
{
    for (int c = 0; c < columns_; ++c)
        SelectCell(r, c, mode);
}

void CSpreadsheetView::SelectColumn(int c, int mode)
{
    for (int r = 0; r < rows_; ++r)
        SelectCell(r, c, mode);
}

// Scans one column downwards from fromRow, a negative start counting as 0; -1 when nothing is
// selected there or the column is out of range.
int CSpreadsheetView::FirstSelectedRow(int fromRow, int column) const
{
    for (int r = std::max(fromRow, 0); r < rows_; ++r)
        if (const Cell* cell = CellAt(r, column); cell && cell->selected) return r;
    return -1;
}

int CSpreadsheetView::TopRow() const
{
    return vBar_->value();
}

// Out-of-range rows are ignored; a valid row also scrolls back to the first column.
void CSpreadsheetView::ScrollToRow(int r)
{
    if (r < 0 || r >= rows_) return;
    vBar_->setValue(r);
    hBar_->setValue(0);
    update();
}

// True only when the last paint gave the cell a rectangle; paintEvent clears every rectangle
// first, so cells scrolled away read as off screen.
bool CSpreadsheetView::CellOnScreen(int r, int c) const
{
    const Cell* cell = CellAt(r, c);
    return cell && !cell->rect.isNull();
}

QRect CSpreadsheetView::GridArea() const
{
    // The grid leaves room at the right for the vertical bar and at the bottom for the horizontal
    // bar, plus the button strip once any button exists.
    const int bottom = (buttons_.empty() ? 0 : kButtonReserve) + kBarThickness;
    return QRect(0, 0, std::max(0, width() - kBarThickness), std::max(0, height() - bottom));
}

// Searches from the top visible row down through the rectangles of the last paint and stops at the
// first row with none, since drawn rows are contiguous. Returns -1, -1 for a point in no cell,
// including gaps left by cell offsets.
std::pair<int, int> CSpreadsheetView::HitTest(QPoint p) const
{
    // Only the visible window of rows can hold a drawn rectangle.
    const int top = std::clamp(TopRow(), 0, std::max(rows_ - 1, 0));
    for (int r = top; r < rows_; ++r)
    {
        bool any = false;
        for (int c = 0; c < columns_; ++c)
        {
            const Cell* cell = CellAt(r, c);
            if (cell->rect.isNull()) continue;
            any = true;
            if (cell->rect.contains(p)) return {r, c};
        }
        if (!any) break;
    }
    return {-1, -1};
}

void CSpreadsheetView::RepaintCell(int r, int c)
{
    const Cell* cell = CellAt(r, c);
    if (cell && !cell->rect.isNull()) update(cell->rect); // borders lie inside the body
}

void CSpreadsheetView::RepaintRow(int r)
{
    for (int c = 0; c < columns_; ++c)
        RepaintCell(r, c);
}

// borderFlags bits 1, 2, 4 and 8 draw the top, bottom, left and right edges, and bit 16 makes them
// 3 pixels thick instead of 1; borders fill inside the body and never widen it.
void CSpreadsheetView::DrawCell(QPainter& p, const Cell& cell, QPoint slot) const
{
    const QRect body(slot.x() + cell.xOffset, slot.y() + cell.yOffset, cell.width, cell.height);
    p.fillRect(body, cell.selected ? cell.selectedBackground : cell.normalBackground);
    const int pen = (cell.borderFlags & 16) ? 3 : 1;
    auto line = [&](QRect r) { p.fillRect(r, cell.border); };
    if (cell.borderFlags & 1) line(QRect(body.left(), body.top(), body.width(), pen));
    if (cell.borderFlags & 2) line(QRect(body.left(), body.bottom() - pen + 1, body.width(), pen));
    if (cell.borderFlags & 4) line(QRect(body.left(), body.top(), pen, body.height()));
    if (cell.borderFlags & 8) line(QRect(body.right() - pen + 1, body.top(), pen, body.height()));
    p.setPen(cell.selected ? cell.selectedText : cell.normalText);
    p.drawText(body.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               cell.text);
}

// Lays out and draws in one pass: all cell rectangles are cleared, then rows from the vertical
// scroll value and columns from the horizontal one are placed by row height and column width until
// the grid area is full. Rows that miss the dirty rectangle are still laid out, keeping rectangles
// current, but not drawn.
void CSpreadsheetView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect area = GridArea();
    const QRect dirty = event->rect();
    // Clipping to the grid keeps cut cells and the dragged copy off the bar corner and the button
    // strip.
    p.setClipRect(area.intersected(dirty));
    for (Cell& cell : cells_)
        cell.rect = QRect();
    lastPaintedRows_ = 0;
    int y = 0;
    int r = std::clamp(vBar_->value(), 0, std::max(rows_ - 1, 0));
    const int c0 = std::clamp(hBar_->value(), 0, std::max(columns_ - 1, 0));
    for (; r < rows_; ++r)
    {
        const int h = rowHeights_[r];
        // Only whole rows are shown: a 200-pixel area holds ten 20-pixel rows, the tenth ending
        // exactly at the edge, and an eleventh ends the pass.
        if (y + h > area.bottom() + 1) break;
        int x = 0;
        bool drewFirst = false;
        const bool rowDirty = dirty.intersects(QRect(0, y, area.width(), h));
        for (int c = c0; c < columns_; ++c)
        {
            Cell& cell = *At(r, c);
            const int w = columnWidths_[c];
            // A column cut by the right edge shows the part that fits (the playlist's path
            // column at 700 pixels), rather than leaving a blank strip; the first column of a
            // row still has to fit whole.
            const bool cut = x + w > area.right() + 1;
            // With a 300-pixel area and 60-pixel columns from x 0, five whole columns fit and the
            // sixth, starting at 300, stops the row; a first column over 300 wide draws nothing
            // and ends the pass.
            if (cut && (!drewFirst || x > area.right())) break;
            cell.rect = QRect(x + cell.xOffset, y + cell.yOffset, cell.width, cell.height);
            if (cut) cell.rect = cell.rect.intersected(area);
            if (rowDirty)
            {
                // The dragged cell's own slot is shown empty and dark; its copy is drawn at the
                // pointer below.
                if (dragging_ && r == dragRow_ && c == dragColumn_)
                    p.fillRect(QRect(x, y, w, h), kDragSlot);
                else
                    DrawCell(p, cell, QPoint(x, y));
            }
            drewFirst = true;
            x += w;
            if (cut) break;
        }
        // A row with nothing drawn means its first column does not fit, so no later row can
        // either.
        if (!drewFirst) break;
        if (x < area.width() && rowDirty) p.fillRect(QRect(x, y, area.width() - x, h), background_);
        // Counts only rows repainted this time, not every row on screen.
        if (rowDirty) ++lastPaintedRows_;
        y += h;
    }
    if (y < area.height()) p.fillRect(QRect(0, y, area.width(), area.height() - y), background_);
    if (dragging_)
        if (const Cell* cell = CellAt(dragRow_, dragColumn_))
        {
            // The copy's left edge is held at least 25 pixels left of the grid's right edge,
            // keeping part of it in view; mouseMoveEvent invalidates with the same clamp.
            const int x = std::min(dragPoint_.x(), area.right() - 25);
            DrawCell(p, *cell, QPoint(x, dragPoint_.y()));
        }
    // Reserves: the corner and the button strip.
    p.setClipping(false);
    // Covers from the grid's bottom to the window's bottom across the full width; the scroll bars
    // and buttons are child widgets on top of it.
    p.fillRect(QRect(0, area.bottom() + 1, width(), height() - area.height()), background_);
    p.fillRect(QRect(area.right() + 1, 0, kBarThickness, area.height()), background_);
}

void CSpreadsheetView::LayoutChildren()
{
    const QRect area = GridArea();
    // The bars run along the right and bottom edges and leave the bottom-right square empty; the
    // horizontal bar sits at the very bottom, below the button strip.
    hBar_->setGeometry(0, height() - kBarThickness, width() - kBarThickness, kBarThickness);
    vBar_->setGeometry(width() - kBarThickness, 0, kBarThickness, height() - kBarThickness);
    int x = 10;
    const QFontMetrics fm(font());
    for (CSkinButton* b : buttons_)
    {
        // Caption width plus 10 pixels on each side; buttons sit 2 pixels below the grid, 10 from
        // the left and 5 apart, and any that would pass the right edge are hidden.
        const int w = fm.horizontalAdvance(b->text()) + 10 + 10;
        b->setGeometry(x, area.bottom() + 1 + 2, w, 20);
        b->setVisible(x + w <= width());
        x += w + 5;
    }
}

void CSpreadsheetView::resizeEvent(QResizeEvent*)
{
    // A resize only hides the editor; it stays in editor_ until CloseEditor.
    if (editor_) editor_->hide();
    LayoutChildren();
}

// Stamps the sender and forwards to the owner only when an owner exists and notifyCommand_ is
// nonzero; otherwise n comes back with the action its caller preset.
void CSpreadsheetView::Notify(SpreadsheetNotification& n)
{
    n.sender = this;
    if (owner_ && notifyCommand_ != 0) owner_->OnSpreadsheetNotify(notifyCommand_, n);
}

// Actions 2 and 5 to 11 change the selection and return true; any other value, including the drag
// actions 3 and 4 and action 12, returns false for the caller to handle.
bool CSpreadsheetView::ApplySelectionAction(int action, int r, int c)
{
    switch (action)
    {
    case 2:
        SelectCell(r, c, 1);
        return true;
    case 5:
        ClearSelection();
        return true;
    case 6:
        SelectRow(r, 1);
        return true;
    case 7:
        SelectColumn(c, 1);
        return true;
    case 8:
        SelectCell(r, c, 2);
        return true;
    case 9:
        SelectCell(r, c, 0);
        return true;
    case 10:
        SelectRow(r, 0);
        return true;
    case 11:
        SelectColumn(c, 0);
        return true;
    default:
        return false;
    }
}

void CSpreadsheetView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    lastPointer_ = pos;
    // A left press while editing only closes the editor; that click reaches no cell.
    if (event->button() == Qt::LeftButton && editor_)
    {
        CloseEditor();
        return;
    }
    const auto [r, c] = HitTest(pos);
    if (event->button() == Qt::RightButton)
    {
        CloseEditor();
        if (r < 0) return;
        // In these notifications the column comes before the row; the action here is only a preset
        // the owner may replace.
        SpreadsheetNotification n{nullptr, n.kRightDown, c, r, -1, "OnRButtonDown()", {}};
        Notify(n);
        return;
    }
    if (event->button() != Qt::LeftButton || r < 0) return;
    SpreadsheetNotification n{nullptr, n.kLeftDown, c, r, 0, "OnLButtonDown()", {}};
    Notify(n);
    // Action 3 starts a drag of the cell and 4 also selects it first; the drag lasts until the
    // left button is released.
    if (n.action == 3 || n.action == 4)
    {
        if (n.action == 4) SelectCell(r, c, 1);
        dragging_ = true;
        dragRow_ = r;
        dragColumn_ = c;
        pressPoint_ = pos;
        dragPoint_ = pos;
        return;
    }
    ApplySelectionAction(n.action, r, c);
}

void CSpreadsheetView::mouseMoveEvent(QMouseEvent* event)
{
    lastPointer_ = event->position().toPoint();
    // Moves matter only during a drag with the left button still held.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QRect area = GridArea();
    const QPoint pos = lastPointer_;
    // Holding the pointer in the band at the grid's bottom or top scrolls one row per move event,
    // up to the bar's ends.
    if (pos.y() > area.bottom() - kDragEdge && vBar_->value() < vBar_->maximum())
        vBar_->setValue(vBar_->value() + 1);
    else if (pos.y() < kDragEdge && vBar_->value() > 0)
        vBar_->setValue(vBar_->value() - 1);
    const Cell* cell = CellAt(dragRow_, dragColumn_);
    const int w = cell ? cell->width : 60;
    const int h = cell ? cell->height : 20;
    // The copy's old and new positions are both invalidated, 10 pixels wider on each side, so it
    // leaves no trail; the cell's own slot is repainted as well.
    update(QRect(std::min(dragPoint_.x(), area.right() - 25), dragPoint_.y(), w, h)
               .adjusted(-10, -10, 10, 10));
    dragPoint_ = pos;
    update(QRect(std::min(pos.x(), area.right() - 25), pos.y(), w, h).adjusted(-10, -10, 10, 10));
    if (cell && !cell->rect.isNull()) update(cell->rect);
}

void CSpreadsheetView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    lastPointer_ = pos;
    const auto [r, c] = HitTest(pos);
    if (event->button() == Qt::LeftButton)
    {
        const bool wasDragging = dragging_;
        // A drag counts as moved only when the release point differs from the press point;
        // otherwise it ends as a plain left-up.
        const bool moved = wasDragging && pos != pressPoint_;
        const int fromRow = dragRow_;
        const int fromColumn = dragColumn_;
        dragging_ = false;
        // The dragged cell is deselected however the drag ends, even outside every cell.
        if (wasDragging) SelectCell(fromRow, fromColumn, 0);
        if (r < 0)
        {
            if (wasDragging) update();
            return;
        }
        SpreadsheetNotification n{
            nullptr, moved ? n.kDragEnded : n.kLeftUp, c, r, 1, "OnLButtonUp()", {}};
        Notify(n);
        if (wasDragging) update();
        // Without an owner the preset action 1 stays, which selects nothing, so a plain click
        // opens the editor; an owner returns 0 to prevent that.
        if (n.action == 0 || ApplySelectionAction(n.action, r, c)) return;
        EditCell(r, c, false);
        return;
    }
    if (event->button() != Qt::RightButton || r < 0) return;
    SpreadsheetNotification n{nullptr, n.kRightUp, c, r, 1, "OnRButtonUp()", {}};
    Notify(n);
    if (n.action == 0 || ApplySelectionAction(n.action, r, c)) return;
    // Override colours apply only when enabled and the action is not 12.
    EditCell(r, c, n.action != 12 && overrideColours_);
}

void CSpreadsheetView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const auto [r, c] = HitTest(event->position().toPoint());
    if (r < 0) return;
    SpreadsheetNotification n{nullptr, n.kDoubleClick, c, r, -1, "OnLButtonDblClk()", {}};
    Notify(n);
    ApplySelectionAction(n.action, r, c);
}

void CSpreadsheetView::wheelEvent(QWheelEvent* event)
{
    // One row per event whatever the size: any delta of a full notch of 120 scrolls a single row,
    // and smaller deltas from fine-grained wheels are ignored.
    const int notches = event->angleDelta().y() / 120;
    // Scrolling down stops at rows_ - 1, one short of the bar's maximum.
    if (notches < 0 && vBar_->value() < rows_ - 1)
        vBar_->setValue(vBar_->value() + 1);
    else if (notches > 0 && vBar_->value() > 0)
        vBar_->setValue(vBar_->value() - 1);
    event->accept();
}

void CSpreadsheetView::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeated Delete releases are dropped, so holding Delete sends one notification, on the
    // final release.
    if (event->isAutoRepeat() && event->key() == Qt::Key_Delete) return;
    struct Key
    {
        int key;
        int code;
        const char* name;
    };
    // Return and the keypad Enter both report kEnterKey.
    static constexpr Key kKeys[] = {
        {Qt::Key_Delete, SpreadsheetNotification::kDeleteKey, "OnSV_Delete()"},
        {Qt::Key_Home, SpreadsheetNotification::kHomeKey, "OnSV_Home()"},
        {Qt::Key_Up, SpreadsheetNotification::kUpKey, "OnSV_Upkey()"},
        {Qt::Key_Down, SpreadsheetNotification::kDownKey, "OnSV_Downkey()"},
        {Qt::Key_Return, SpreadsheetNotification::kEnterKey, "OnSV_Enter()"},
        {Qt::Key_Enter, SpreadsheetNotification::kEnterKey, "OnSV_Enter()"},
    };
    for (const Key& k : kKeys)
        if (event->key() == k.key)
        {
            SpreadsheetNotification n{nullptr, k.code, -1, -1, 0, k.name, {}};
            Notify(n);
            return;
        }
    QWidget::keyReleaseEvent(event);
}

void CSpreadsheetView::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the owner keeps the window for the whole run.
    event->ignore();
    CloseEditor();
    hide();
    emit ClosedByUser();
}

void CSpreadsheetView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying URLs are accepted; non-local ones are filtered out at the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CSpreadsheetView::dragMoveEvent(QDragMoveEvent* event)
{
    lastPointer_ = event->position().toPoint();
    event->acceptProposedAction();
}

void CSpreadsheetView::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Non-local URLs are skipped; the notification still goes out, with a count of 0, when none
    // are local.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    lastPointer_ = event->position().toPoint();
    // A drop outside every cell gives -1, -1, and the owner is notified anyway.
    const auto [r, c] = HitTest(lastPointer_);
    SpreadsheetNotification n{
        nullptr, n.kFilesDropped, c, r, static_cast<int>(paths.size()), "OnDropFiles()", paths};
    Notify(n);
    event->acceptProposedAction();
}

// Opens a fresh CNotifyEdit over the cell, closing any open one; a locked cell opens nothing and,
// when lockedMessage_ is set, emits LockedMessage and shows a message box. The editor's id is
// kEditIdBase plus the cell's index: row 1, column 2 of a 4-column grid gives kEditIdBase + 6.
void CSpreadsheetView::EditCell(int r, int c, bool useOverride)
{
    Cell* cell = At(r, c);
    if (!cell) return;
    if (cell->locked)
    {
        if (lockedMessage_)
        {
            emit LockedMessage("This cell's contents are locked.");
            QMessageBox::information(this, windowTitle(), "This cell's contents are locked.");
        }
        return;
    }
    CloseEditor();
    editor_ = new CNotifyEdit(this, kEditIdBase + r * columns_ + c);
    editRow_ = r;
    editColumn_ = c;
    const Colours k = useOverride ? override_
                                  : Colours{cell->selectedBackground, cell->normalBackground,
                                            cell->border, cell->selectedText, cell->normalText};
    // Focused and normal looks both take the normal colours, so the editor shows the unselected
    // look even over a selected cell.
    editor_->focusedBackground = k.normalBackground;
    editor_->normalBackground = k.normalBackground;
    editor_->focusedText = k.normalText;
    editor_->normalText = k.normalText;
    editor_->borderColour = k.border;
    editor_->borderFlags = cell->borderFlags;
    editor_->setMaxLength(kMaxEditChars);
    editor_->setText(cell->text);
    // A cell off screen gets an editor of its size in the top-left corner.
    editor_->setGeometry(cell->rect.isNull() ? QRect(0, 0, cell->width, cell->height) : cell->rect);
    connect(editor_, &QLineEdit::textEdited, this, &CSpreadsheetView::OnEditorText);
    editor_->show();
    editor_->setFocus();
}

// Each edit writes the text into the cell and into the store as UTF-8, then tells the owner; the
// cell itself is repainted only when the editor closes.
void CSpreadsheetView::OnEditorText(const QString& text)
{
    Cell* cell = At(editRow_, editColumn_);
    if (!cell) return;
    const QString t = text.left(kMaxEditChars);
    cell->text = t;
    if (store_) store_->SetText(editRow_, editColumn_, t.toUtf8().toStdString());
    if (owner_) owner_->OnSpreadsheetCellEdited(editRow_, editColumn_);
}

void CSpreadsheetView::CloseEditor()
{
    if (!editor_) return;
    editor_->hide();
    // deleteLater leaves destruction to the event loop, so an editor still inside one of its own
    // signals is not destroyed under it.
    editor_->deleteLater();
    editor_ = nullptr;
    // Redraws the cell the editor covered, now with any edited text.
    RepaintCell(editRow_, editColumn_);
    editRow_ = editColumn_ = -1;
}
