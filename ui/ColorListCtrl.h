#pragma once
#include "ui/Colour.h"

#include <QList>
#include <QStringList>
#include <QTableWidget>

#include <vector>

// Colour indices of list cells. Cells store an index; it becomes a colour only when drawn, so the
// first six follow the desktop palette of the moment.
namespace ListColour {
enum : int {
    DEF_BACKGROUND = 0,  // QPalette Base
    DEF_TEXT,            // QPalette Text
    DEF_SELBACKGROUND,   // QPalette Highlight (active)
    DEF_SELTEXT,         // QPalette HighlightedText (active)
    DEF_DESELBACKGROUND, // QPalette Highlight (inactive)
    DEF_DESELTEXT,       // QPalette HighlightedText (inactive)
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MANGENTA,
    YELLOW,
    WHITE,
    DARKBLUE,
    DARKGREEN,
    BLUEGREEN,
    BROWN,
    PURPUR,
    OLIV,
    DARKGRAY,
    LIGHTGRAY,
    LIGHTBLUE,
    DARKWHITE,
    MIDDLEGRAY,
    kCount
};
inline constexpr COLORREF kOutOfTableColour = 0x008000;
} // namespace ListColour

// The colour record of one row: one background and one text colour index per column.
class CMyLParam {
public:
    explicit CMyLParam(int columns);
    virtual ~CMyLParam() = default;

    int m_nUserData = 0;
    std::vector<int> m_pBackColours;
    std::vector<int> m_pTextColours;
    int m_nCount = 0;
};

// A two-column, header-less list whose rows it draws itself, so that every cell can carry its
// own colours. Rows are added and removed only through AddRow and DeleteAllRows; each row holds
// its colour record and releases it when the row goes.
class CColorListCtrl : public QTableWidget {
    Q_OBJECT
public:
    // What a row is drawn for; the look depends on it as well as on focus and selection.
    enum class EDrawAction { Entire, FocusChange, SelectionChange };
    enum class ELook { FocusedRow = 1, Selected = 2, Ordinary = 3, SelectedNoFocus = 4 };

    explicit CColorListCtrl(QWidget* parent = nullptr);
    ~CColorListCtrl() override;

    // 0 done; 1 an array missing; 2 wrong number of names; 3 widths and names differ in number;
    // 4 no columns or the percentages do not add up to 100.
    int InsertColumns(const QStringList* names, const QList<quint8>* widthPercents);
    // The new row's index, or -1 when the texts are missing or not one per column.
    int AddRow(const QStringList* texts);
    void DeleteAllRows();
    // 1 done; 0 when the row has no colour record or the column lies outside it.
    int SetCellBackColour(int row, int colourIndex, int column);
    // Background of row 0, column 1: the blinking cell while the online check runs.
    COLORREF GetFirstRowRightBackColour() const;
    void SetGridLines(bool on);

    void SetCellBorders(bool on) { m_bCellBorders = on; }
    void SetFocusPen(bool on) { m_bFocusPen = on; }
    void SetShowSelectionAlways(bool on);

    COLORREF ColourOfIndex(int colourIndex) const;
    QString CellText(int row, int column) const;
    // The colours an ordinary (unselected, unfocused) row draws for a cell.
    COLORREF CellBackColourRef(int row, int column) const;
    COLORREF CellTextColourRef(int row, int column) const;
    bool GridLines() const { return m_bGridLines; }

    static ELook ChooseLook(EDrawAction action, bool listFocused, bool focusedRow,
                            bool highlighted);

protected:
    virtual void DrawItem(QPainter& painter, int row, EDrawAction action);

    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const CMyLParam* RecordOf(int row) const;
    CMyLParam* RecordOf(int row);
    QRect RowBounds(int row) const;
    QRect CellBounds(const QRect& rowBounds, int column) const;
    void DrawCellText(QPainter& painter, const QRect& cell, int row, int column) const;
    void FrameRect(QPainter& painter, const QRect& bounds, const QPen& pen) const;
    void DrawGridLines(QPainter& painter) const;
    void RefreshRow(int row);

    int m_nColumns = 2;
    bool m_bGridLines = true;
    bool m_bCellBorders = false;
    bool m_bFocusPen = false;
    bool m_bPainted = false;
    bool m_bShowSelAlways = false;
};
