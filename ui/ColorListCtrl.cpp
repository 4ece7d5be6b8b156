/*
 * Draws every row itself so that each cell can show its own colours. AddRow puts a CRecordItem in
 * column 0 of each new row; it owns a CMyLParam holding one background and one text colour index
 * per column. SetCellBackColour changes an index and repaints just that row. paintEvent replaces
 * the table's own painting: it calls DrawItem for each row in the dirty area, and DrawItem asks
 * ChooseLook for the row's look from focus and selection. Indices become colours only through
 * ColourOfIndex at draw time, so palette-based indices follow the palette in use when the row is
 * drawn.
 */
#include "ui/ColorListCtrl.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <memory>
#include <numeric>

namespace {

// Indices 6 to 24; the first six come from the palette.
constexpr COLORREF kFixedColours[] = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF,
    0xFFFFFF, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
    0x808080, 0xC0C0C0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0,
};
// ColourOfIndex reads this table at colourIndex - BLACK, so it must hold exactly kCount - BLACK
// entries (19). The values use the 0x00BBGGRR layout, so the second entry, 0xFF0000, is the blue
// of ListColour::BLUE.
static_assert(std::size(kFixedColours) == ListColour::kCount - ListColour::BLACK);

// The control's width not given to columns, as room for the frame and a vertical scroll bar.
constexpr int kColumnWidthReservePx = 20;
// Added to the font height to give the fixed height of every row.
constexpr int kRowPaddingPx = 4;
// The width percentages must sum to this, and each column gets usable * percent / 100 pixels.
constexpr int kFullPercent = 100;

// The first cell of a row carries the row's colour record, so the record lives and dies with
// the row whatever removes it.
class CRecordItem : public QTableWidgetItem {
public:
    // Takes ownership of the record; it is freed when the table deletes this item.
    CRecordItem(const QString& text, std::unique_ptr<CMyLParam> record)
        : QTableWidgetItem(text), m_record(std::move(record))
    {
    }
    // The pointer stays valid only as long as this item is still in the table.
    CMyLParam* Record() const { return m_record.get(); }

private:
    std::unique_ptr<CMyLParam> m_record;
};

} // namespace

// Every column starts on the default background and text indices, so cells follow the palette
// until they are set. m_nCount equals the size of both vectors; the accessors check columns
// against it.
CMyLParam::CMyLParam(int columns)
    : m_pBackColours(size_t(columns), ListColour::DEF_BACKGROUND),
      m_pTextColours(size_t(columns), ListColour::DEF_TEXT), m_nCount(columns)
{
}

CColorListCtrl::CColorListCtrl(QWidget* parent) : QTableWidget(parent)
{
    // The headers are hidden, but InsertColumns still gives them items carrying the column names.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at one text line plus the padding, so a font change later does not change row
    // heights.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPaddingPx);
    // Columns are sized to the control's width in InsertColumns, so there is nothing to scroll
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    // Tab moves on to the next control of the dialog, as for any list.
    setTabKeyNavigation(false);
}

CColorListCtrl::~CColorListCtrl()
{
    // Clearing the rows frees each row's colour record together with its first item.
    DeleteAllRows();
}

// The checks run in the order of the codes, so the first problem found decides the code. For
// example, a null pointer gives 1 even when the counts are wrong too.
int CColorListCtrl::InsertColumns(const QStringList* names, const QList<quint8>* widthPercents)
{
    if (names == nullptr || widthPercents == nullptr)
        return 1;
    // m_nColumns is fixed at 2, so exactly two names are needed.
    if (names->size() != m_nColumns)
        return 2;
    if (widthPercents->size() != names->size())
        return 3;
    // Summed as int: as bytes, 200 + 156 would wrap round to 100.
    const int total = std::accumulate(widthPercents->begin(), widthPercents->end(), 0);
    // With equal counts, the list can be empty only when m_nColumns is 0. Widths of {60, 30}, for
    // example, give code 4.
    if (names->isEmpty() || total != kFullPercent)
        return 4;

    // The list always has exactly m_nColumns columns; calling again renames and resizes them.
    setColumnCount(m_nColumns);
    // Widths come from the control's current width and are not recomputed later: resizeEvent only
    // repaints.
    const int usable = width() - kColumnWidthReservePx;
    for (int column = 0; column < m_nColumns; ++column) {
        // Integer division truncates. With a width of 421 (usable 401) and percents 33/67, the
        // columns get 132 and 268, which leaves one pixel unused.
        setColumnWidth(column, usable * int(widthPercents->at(column)) / kFullPercent);
        auto* header = new QTableWidgetItem(names->at(column));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setHorizontalHeaderItem(column, header);
    }
    return 0;
}

int CColorListCtrl::AddRow(const QStringList* texts)
{
    // A null pointer or a count other than m_nColumns adds nothing and leaves the rows as they
    // are.
    if (texts == nullptr || texts->size() != m_nColumns)
        return -1;
    const int row = rowCount();
    insertRow(row);
    // Only column 0 holds a CRecordItem; RecordOf looks for the record there and nowhere else.
    setItem(row, 0, new CRecordItem(texts->at(0), std::make_unique<CMyLParam>(m_nColumns)));
    for (int column = 1; column < m_nColumns; ++column)
        setItem(row, column, new QTableWidgetItem(texts->at(column)));
    return row;
}

void CColorListCtrl::DeleteAllRows()
{
    // Removing a row deletes its items and with them the colour record.
    setRowCount(0);
}

// The index is stored without a range check; an index outside the table is drawn in
// kOutOfTableColour. Only the text colours stay at their defaults, since nothing here sets them.
int CColorListCtrl::SetCellBackColour(int row, int colourIndex, int column)
{
    CMyLParam* record = RecordOf(row);
    if (record == nullptr || column < 0 || column >= record->m_nCount)
        return 0;
    record->m_pBackColours[size_t(column)] = colourIndex;
    // Only this row's rectangle is invalidated, not the whole viewport.
    RefreshRow(row);
    return 1;
}

// With no row 0 this returns 0, the same value as black; with fewer than two columns it returns
// the default background.
COLORREF CColorListCtrl::GetFirstRowRightBackColour() const
{
    const CMyLParam* record = RecordOf(0);
    if (record == nullptr)
        return 0;
    if (record->m_nCount < 2)
        return ColourOfIndex(ListColour::DEF_BACKGROUND);
    return ColourOfIndex(record->m_pBackColours[1]);
}

void CColorListCtrl::SetGridLines(bool on)
{
    m_bGridLines = on;
    // m_bPainted is set by the first DrawItem call. Until a row has been drawn, the change simply
    // waits for the next paint.
    if (m_bPainted)
        viewport()->update();
}

void CColorListCtrl::SetShowSelectionAlways(bool on)
{
    m_bShowSelAlways = on;
    viewport()->update();
}

// The first six indices read the palette on every call, in the active or inactive colour group as
// named. Indices BLACK to kCount - 1 come from the fixed table; RED (10), for example, gives
// kFixedColours[4], 0x0000FF. Any other value, negative ones included, gives kOutOfTableColour.
COLORREF CColorListCtrl::ColourOfIndex(int colourIndex) const
{
    const QPalette& pal = palette();
    switch (colourIndex) {
    case ListColour::DEF_BACKGROUND:
        return ToColorRef(pal.color(QPalette::Base));
    case ListColour::DEF_TEXT:
        return ToColorRef(pal.color(QPalette::Text));
    case ListColour::DEF_SELBACKGROUND:
        return ToColorRef(pal.color(QPalette::Active, QPalette::Highlight));
    case ListColour::DEF_SELTEXT:
        return ToColorRef(pal.color(QPalette::Active, QPalette::HighlightedText));
    case ListColour::DEF_DESELBACKGROUND:
        return ToColorRef(pal.color(QPalette::Inactive, QPalette::Highlight));
    case ListColour::DEF_DESELTEXT:
        return ToColorRef(pal.color(QPalette::Inactive, QPalette::HighlightedText));
    default:
        break;
    }
    if (colourIndex >= ListColour::BLACK && colourIndex < ListColour::kCount)
        return kFixedColours[colourIndex - ListColour::BLACK];
    return ListColour::kOutOfTableColour;
}

QString CColorListCtrl::CellText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    // An empty string when the cell has no item, for example when the row or column is out of
    // range.
    return cell != nullptr ? cell->text() : QString();
}

// Falls back to the default background when the row has no record or the column is outside it.
// CellTextColourRef below falls back to the default text colour in the same cases.
COLORREF CColorListCtrl::CellBackColourRef(int row, int column) const
{
    const CMyLParam* record = RecordOf(row);
    if (record == nullptr || column < 0 || column >= record->m_nCount)
        return ColourOfIndex(ListColour::DEF_BACKGROUND);
    return ColourOfIndex(record->m_pBackColours[size_t(column)]);
}

COLORREF CColorListCtrl::CellTextColourRef(int row, int column) const
{
    const CMyLParam* record = RecordOf(row);
    if (record == nullptr || column < 0 || column >= record->m_nCount)
        return ColourOfIndex(ListColour::DEF_TEXT);
    return ColourOfIndex(record->m_pTextColours[size_t(column)]);
}

// A SelectionChange draw depends only on highlighted. Otherwise, in a focused list the current row
// always gets FocusedRow, even when it is not selected. In an unfocused list a FocusChange draw
// always gives SelectedNoFocus, whatever the selection. For example, an Entire draw in an
// unfocused list with highlighted false gives Ordinary.
CColorListCtrl::ELook CColorListCtrl::ChooseLook(EDrawAction action, bool listFocused,
                                                 bool focusedRow, bool highlighted)
{
    if (action == EDrawAction::SelectionChange) {
        if (!highlighted)
            return ELook::Ordinary;
        return listFocused ? ELook::Selected : ELook::SelectedNoFocus;
    }
    if (listFocused) {
        if (focusedRow)
            return ELook::FocusedRow;
        return highlighted ? ELook::Selected : ELook::Ordinary;
    }
    if (action == EDrawAction::FocusChange)
        return ELook::SelectedNoFocus;
    return highlighted ? ELook::SelectedNoFocus : ELook::Ordinary;
}

void CColorListCtrl::DrawItem(QPainter& painter, int row, EDrawAction action)
{
    // Set before the record check, so any call counts as painted, even for a row with no record.
    m_bPainted = true;
    const CMyLParam* record = RecordOf(row);
    if (record == nullptr)
        return;

    const bool listFocused = hasFocus();
    const bool selected = selectionModel() != nullptr &&
                          selectionModel()->isRowSelected(row, rootIndex());
    // In an unfocused list, a selected row counts as highlighted only when SetShowSelectionAlways
    // is on; otherwise it is drawn with the Ordinary look.
    const bool highlighted = selected && (listFocused || m_bShowSelAlways);
    const bool focusedRow = currentIndex().isValid() && currentIndex().row() == row;
    const ELook look = ChooseLook(action, listFocused, focusedRow, highlighted);

    const QRect bounds = RowBounds(row);
    // Saving and restoring keeps this row's pens from carrying over into the next row or into the
    // grid lines.
    painter.save();
    switch (look) {
    case ELook::FocusedRow:
    case ELook::Selected: {
        // The selected looks fill the whole row in one colour, so per-cell colours show only in
        // the Ordinary look.
        painter.fillRect(bounds, FromColorRef(ColourOfIndex(ListColour::DEF_SELBACKGROUND)));
        painter.setPen(FromColorRef(ColourOfIndex(ListColour::DEF_SELTEXT)));
        if (look == ELook::FocusedRow) {
            // SetFocusPen chooses a dotted frame in the selected text colour instead of the
            // style's focus rectangle.
            if (m_bFocusPen) {
                FrameRect(painter, bounds,
                          QPen(FromColorRef(ColourOfIndex(ListColour::DEF_SELTEXT)), 0,
                               Qt::DotLine));
            } else {
                QStyleOptionFocusRect option;
                option.initFrom(this);
                option.rect = bounds;
                option.backgroundColor =
                    FromColorRef(ColourOfIndex(ListColour::DEF_SELBACKGROUND));
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
            }
            // The text pen is set again after the frame is drawn, so the text uses the selected
            // text colour whichever frame was drawn.
            painter.setPen(FromColorRef(ColourOfIndex(ListColour::DEF_SELTEXT)));
        }
        for (int column = 0; column < columnCount(); ++column)
            DrawCellText(painter, CellBounds(bounds, column), row, column);
        break;
    }
    case ELook::Ordinary:
        for (int column = 0; column < columnCount(); ++column) {
            const QRect cell = CellBounds(bounds, column);
            painter.fillRect(cell, FromColorRef(CellBackColourRef(row, column)));
            if (m_bCellBorders)
                FrameRect(painter, cell, QPen(Qt::black, 0));
            painter.setPen(FromColorRef(CellTextColourRef(row, column)));
            DrawCellText(painter, cell, row, column);
        }
        break;
    case ELook::SelectedNoFocus: {
        const QColor deselected = FromColorRef(ColourOfIndex(ListColour::DEF_DESELBACKGROUND));
        painter.fillRect(bounds, deselected);
        // With cell borders on, no dotted frame is drawn; the frame uses the same colour as the
        // fill.
        if (!m_bCellBorders)
            FrameRect(painter, bounds, QPen(deselected, 0, Qt::DotLine));
        painter.setPen(FromColorRef(ColourOfIndex(ListColour::DEF_DESELTEXT)));
        for (int column = 0; column < columnCount(); ++column)
            DrawCellText(painter, CellBounds(bounds, column), row, column);
        break;
    }
    }
    painter.restore();
}

// The base class's paintEvent is never called, so only what DrawItem and DrawGridLines draw
// appears. Rows run from top to bottom, so the loop stops at the first row that starts below the
// dirty area.
void CColorListCtrl::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    for (int row = 0; row < rowCount(); ++row) {
        const QRect bounds = RowBounds(row);
        if (bounds.top() > dirty.bottom())
            break;
        if (bounds.intersects(dirty))
            DrawItem(painter, row, EDrawAction::Entire);
    }
    // Grid lines are drawn after the rows so they lie on top of the cell fills.
    if (m_bGridLines)
        DrawGridLines(painter);
}

void CColorListCtrl::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    // Selected rows change between the focused and unfocused looks.
    viewport()->update();
}

void CColorListCtrl::focusOutEvent(QFocusEvent* event)
{
    QTableWidget::focusOutEvent(event);
    viewport()->update();
}

void CColorListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    // Column widths stay as they are; only the drawing is refreshed.
    if (m_bPainted)
        viewport()->update();
}

const CMyLParam* CColorListCtrl::RecordOf(int row) const
{
    // dynamic_cast gives null when the row has no item, or when its first item was not made by
    // AddRow.
    const auto* first = dynamic_cast<const CRecordItem*>(item(row, 0));
    return first != nullptr ? first->Record() : nullptr;
}

CMyLParam* CColorListCtrl::RecordOf(int row)
{
    auto* first = dynamic_cast<CRecordItem*>(item(row, 0));
    return first != nullptr ? first->Record() : nullptr;
}

// Viewport coordinates: the left edge moves by the horizontal scroll, and the width is the sum of
// all columns. Widths of 240 and 160, for example, give 400.
QRect CColorListCtrl::RowBounds(int row) const
{
    int totalWidth = 0;
    for (int column = 0; column < columnCount(); ++column)
        totalWidth += columnWidth(column);
    return QRect(-horizontalOffset(), rowViewportPosition(row), totalWidth, rowHeight(row));
}

// The left edge is the row's left edge plus the widths of the earlier columns, so with widths 240
// and 160, column 1 starts 240 pixels in.
QRect CColorListCtrl::CellBounds(const QRect& rowBounds, int column) const
{
    int left = rowBounds.left();
    for (int before = 0; before < column; ++before)
        left += columnWidth(before);
    return QRect(left, rowBounds.top(), columnWidth(column), rowBounds.height());
}

void CColorListCtrl::DrawCellText(QPainter& painter, const QRect& cell, int row,
                                  int column) const
{
    // The text is inset by one pixel on every side, left-aligned, vertically centred and kept to
    // one line.
    painter.drawText(cell.adjusted(1, 1, -1, -1),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     CellText(row, column));
}

void CColorListCtrl::FrameRect(QPainter& painter, const QRect& bounds, const QPen& pen) const
{
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Shrinks the rectangle by one pixel because drawRect with a zero-width pen covers width + 1
    // pixels. This keeps the frame inside the bounds.
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));
    painter.restore();
}

// Draws only vertical lines, one in the last pixel of each column, and stops at the first column
// edge past the viewport. No horizontal lines are drawn.
void CColorListCtrl::DrawGridLines(QPainter& painter) const
{
    painter.save();
    painter.setPen(QPen(FromColorRef(ColourOfIndex(ListColour::DEF_DESELTEXT)), 0, Qt::DotLine));
    const int clientWidth = viewport()->width();
    const int clientHeight = viewport()->height();
    int edge = -horizontalOffset();
    for (int column = 0; column < columnCount(); ++column) {
        edge += columnWidth(column);
        if (edge >= clientWidth)
            break;
        painter.drawLine(edge - 1, 0, edge - 1, clientHeight);
    }
    painter.restore();
}

void CColorListCtrl::RefreshRow(int row)
{
    viewport()->update(RowBounds(row));
}
