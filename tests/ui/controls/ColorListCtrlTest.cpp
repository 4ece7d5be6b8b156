/*
 * Checks CColorListCtrl, a two-column table whose cells carry their own background and text
 * colours. It checks both the values the control returns and the pixels grabbed from the rendered
 * widget. The fixture gives each test a list with a fixed palette and a 220 by 120 size. Its
 * helpers build the two columns, add rows and read the colour drawn inside a cell. The tests cover
 * the argument checks of InsertColumns and AddRow, the colour index table and its fallback, how
 * selection and focus replace cell colours, and grid lines. The last test covers the static
 * ChooseLook decision that picks a row's look from the draw action, focus and selection.
 */
#include "ui/ColorListCtrl.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Distinct, known palette colours so that every look can be told apart in the pixels.
constexpr COLORREF kBase = 0xFFFFFF;
constexpr COLORREF kSelBack = 0x800000;   // active highlight: dark blue
constexpr COLORREF kDeselBack = 0x808080; // inactive highlight: grey
constexpr COLORREF kDeselText = 0x0000FF; // inactive highlighted text: red (also the grid)

// Every role the list reads is set here, so the expected values do not depend on the platform
// style. The Inactive group is what an unfocused widget paints with, which is why the tests
// without focus expect kDeselBack.
QPalette TestPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Base, FromColorRef(kBase));
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Active, QPalette::Highlight, FromColorRef(kSelBack));
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, FromColorRef(kDeselBack));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, FromColorRef(kDeselText));
    return pal;
}

class ColorListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.setPalette(TestPalette());
        // The column-width test divides this 220; changing it changes the expected 100-pixel
        // columns.
        list.resize(220, 120);
    }

    void MakeColumns()
    {
        const QStringList names{"Item", "Sub1"};
        const QList<quint8> widths{50, 50};
        // Returns 0 only for two non-null lists whose widths add up to 100, as the refusal cases
        // show. ASSERT_EQ in a void helper returns only from the helper, so the calling test goes
        // on after a failure.
        ASSERT_EQ(list.InsertColumns(&names, &widths), 0);
    }

    int Add(const QString& left, const QString& right)
    {
        const QStringList texts{left, right};
        // Yields the new row's index, counting from 0, or -1 when the number of texts does not
        // match the columns.
        return list.AddRow(&texts);
    }

    // A pixel well right of the cell's (short, left-aligned) text, in the grabbed widget.
    COLORREF DrawnCellPixel(int row, int column)
    {
        const QRect cell = list.visualItemRect(list.item(row, column));
        // visualItemRect is in viewport coordinates, while grab() renders the whole widget with
        // its frame, so the point is mapped into the list's own coordinates before the image is
        // read.
        const QPoint inCell = list.viewport()->mapTo(&list, cell.center() + QPoint(30, 0));
        return ToColorRef(list.grab().toImage().pixelColor(inCell));
    }

    CColorListCtrl list;
};

TEST_F(ColorListCtrlTest, InsertColumnsRefusesBadArraysAndCreatesNoColumn)
{
    const QStringList two{"Item", "Sub1"};
    const QStringList three{"Item", "Sub1", "Sub2"};
    const QList<quint8> half{50, 50};
    const QList<quint8> one{100};
    const QList<quint8> short1{50, 49};
    // 200 + 156 is 356, which is 100 when taken modulo 256. Expecting 4 here shows the total is
    // not kept in an 8-bit sum.
    const QList<quint8> wrapsAsByte{200, 156};
    const QList<quint8> threeWidths{50, 25, 25};
    struct Case {
        const char* what;
        const QStringList* names;
        const QList<quint8>* widths;
        int expected;
    } cases[] = {
        {"names missing", nullptr, &half, 1},
        {"widths missing", &two, nullptr, 1},
        {"three names", &three, &threeWidths, 2},
        {"one width for two names", &two, &one, 3},
        {"50 + 49", &two, &short1, 4},
        {"sum 356 wraps to 100 in a byte", &two, &wrapsAsByte, 4},
    };
    // All cases share one list, so the columnCount check also shows that no earlier refused call
    // left a column behind.
    for (const Case& c : cases) {
        EXPECT_EQ(list.InsertColumns(c.names, c.widths), c.expected) << c.what;
        EXPECT_EQ(list.columnCount(), 0) << c.what;
    }
}

TEST_F(ColorListCtrlTest, ColumnsShareTheWidthLessTwentyPixels)
{
    MakeColumns();
    ASSERT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.columnWidth(0), 100); // (220 - 20) * 50 / 100
    EXPECT_EQ(list.columnWidth(1), 100);
    EXPECT_TRUE(list.horizontalHeader()->isHidden());

    // A second call on a list that already has two columns must not add two more.
    MakeColumns(); // refilling the list makes the same two columns again
    EXPECT_EQ(list.columnCount(), 2);
}

TEST_F(ColorListCtrlTest, AddRowTakesExactlyOneTextPerColumn)
{
    MakeColumns();
    const QStringList three{"a", "b", "c"};
    // Both the three texts for two columns and the null list are refused without adding a row.
    EXPECT_EQ(list.AddRow(&three), -1);
    EXPECT_EQ(list.AddRow(nullptr), -1);
    EXPECT_EQ(list.rowCount(), 0);

    EXPECT_EQ(Add("Checking online...", "Please wait."), 0);
    EXPECT_EQ(Add("VK3100", "VK3100B"), 1);
    EXPECT_EQ(list.CellText(0, 1), "Please wait.");
    EXPECT_EQ(list.CellText(1, 0), "VK3100");
    // A new row starts with the palette's Base behind every cell and black text.
    EXPECT_EQ(list.CellBackColourRef(1, 1), kBase);
    EXPECT_EQ(list.CellTextColourRef(1, 1), 0x000000u);
}

TEST_F(ColorListCtrlTest, SetCellBackColourOnlyInsideTheRecord)
{
    MakeColumns();
    Add("a", "b");
    // Column 2 and column -1 lie outside the two-column record, and row 1 does not exist yet. Each
    // call returns 0 and changes nothing.
    EXPECT_EQ(list.SetCellBackColour(0, ListColour::MANGENTA, 2), 0);
    EXPECT_EQ(list.SetCellBackColour(0, ListColour::MANGENTA, -1), 0);
    EXPECT_EQ(list.SetCellBackColour(1, ListColour::MANGENTA, 0), 0); // no such row
    EXPECT_EQ(list.CellBackColourRef(0, 0), kBase);
    EXPECT_EQ(list.CellBackColourRef(0, 1), kBase);

    // Only the addressed cell changes; its neighbour in column 0 keeps the default.
    EXPECT_EQ(list.SetCellBackColour(0, ListColour::MANGENTA, 1), 1);
    EXPECT_EQ(list.CellBackColourRef(0, 1), 0xFF00FFu);
    EXPECT_EQ(list.CellBackColourRef(0, 0), kBase);
}

TEST_F(ColorListCtrlTest, ColourIndicesMapToTheTableOrTheFallbackGreen)
{
    const struct {
        int index;
        COLORREF expected;
    } cases[] = {
        {ListColour::DEF_BACKGROUND, kBase},
        {ListColour::DEF_SELBACKGROUND, kSelBack},
        {ListColour::DEF_DESELBACKGROUND, kDeselBack},
        {ListColour::DEF_DESELTEXT, kDeselText},
        {ListColour::BLACK, 0x000000},
        {ListColour::MANGENTA, 0xFF00FF},
        {ListColour::BROWN, 0x000080},
        {ListColour::LIGHTBLUE, 0xF0CAA6},
        {ListColour::MIDDLEGRAY, 0xA4A0A0},
        {25, 0x008000},
        {30, 0x008000},
        {-1, 0x008000},
    };
    // The DEF_ indices resolve through the widget's palette and the named ones through a fixed
    // table. Indices with no entry, here 25, 30 and -1, all give the same fallback value.
    for (const auto& c : cases)
        EXPECT_EQ(list.ColourOfIndex(c.index), c.expected) << "index " << c.index;
}

TEST_F(ColorListCtrlTest, CellColoursReachThePixels)
{
    MakeColumns();
    Add("a", "b");
    Add("c", "d");
    list.SetCellBackColour(0, ListColour::MANGENTA, 0);
    // Index 30 has no table entry, so this cell is painted in the fallback colour rather than left
    // at Base.
    list.SetCellBackColour(1, 30, 1);

    EXPECT_EQ(DrawnCellPixel(0, 0), 0xFF00FFu);
    EXPECT_EQ(DrawnCellPixel(0, 1), kBase);
    EXPECT_EQ(DrawnCellPixel(1, 1), 0x008000u);
}

TEST_F(ColorListCtrlTest, SelectedRowShowsSelectionColoursInsteadOfCellColours)
{
    MakeColumns();
    Add("a", "b");
    list.SetCellBackColour(0, ListColour::MANGENTA, 0);
    // The list is never shown or focused here, so it paints with the Inactive palette group.
    list.selectRow(0);

    // Without focus a selection shows only when the list keeps it visible.
    EXPECT_EQ(DrawnCellPixel(0, 0), 0xFF00FFu);
    list.SetShowSelectionAlways(true);
    // Once the selection is kept visible, the unfocused selected row draws the Inactive highlight
    // over the cell's own background.
    EXPECT_EQ(DrawnCellPixel(0, 0), kDeselBack);
}

TEST_F(ColorListCtrlTest, FocusedListShowsFocusedAndSelectedRowsInSelectionColours)
{
    MakeColumns();
    Add("a", "b");
    Add("c", "d");
    Add("e", "f");
    list.SetCellBackColour(1, ListColour::MANGENTA, 0);
    list.SetCellBackColour(2, ListColour::MANGENTA, 0);
    list.show();
    list.activateWindow();
    list.setFocus();
    // Without an active window and focus the list would paint Inactive colours, and the checks
    // below would not hold.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    ASSERT_TRUE(list.hasFocus());

    // NoUpdate moves the current cell without touching the selection.
    list.setCurrentCell(0, 0, QItemSelectionModel::NoUpdate); // focused, not selected
    list.selectionModel()->select(list.model()->index(1, 0), QItemSelectionModel::Select |
                                                                 QItemSelectionModel::Rows);
    // Row 0 is only current and row 1 is only selected, yet both show the active highlight. Row 2
    // is neither, so it keeps its own colour.
    EXPECT_EQ(DrawnCellPixel(0, 0), kSelBack);
    EXPECT_EQ(DrawnCellPixel(1, 0), kSelBack);
    EXPECT_EQ(DrawnCellPixel(2, 0), 0xFF00FFu);
}

TEST_F(ColorListCtrlTest, FirstRowRightBackColourFollowsTheBlinkingCell)
{
    // With no row 0 the getter gives 0 instead of a colour.
    EXPECT_EQ(list.GetFirstRowRightBackColour(), 0u); // no row 0
    MakeColumns();
    Add("Checking online...", "Please wait.");
    EXPECT_EQ(list.GetFirstRowRightBackColour(), kBase);
    list.SetCellBackColour(0, ListColour::MANGENTA, 1);
    EXPECT_EQ(list.GetFirstRowRightBackColour(), 0xFF00FFu);
    // DEF_BACKGROUND resolves to Base, so setting it brings back the default look.
    list.SetCellBackColour(0, ListColour::DEF_BACKGROUND, 1);
    EXPECT_EQ(list.GetFirstRowRightBackColour(), kBase);
}

TEST_F(ColorListCtrlTest, DeleteAllRowsTakesTheRecordsWithTheRows)
{
    list.DeleteAllRows(); // empty list: nothing to do
    EXPECT_EQ(list.rowCount(), 0);

    MakeColumns();
    Add("a", "b");
    Add("c", "d");
    list.DeleteAllRows();
    EXPECT_EQ(list.rowCount(), 0);
    // After the clear row 0 is gone, so the getter is back to 0 and a colour for row 0 is refused.
    // A new row then takes index 0 again.
    EXPECT_EQ(list.GetFirstRowRightBackColour(), 0u);
    EXPECT_EQ(list.SetCellBackColour(0, ListColour::MANGENTA, 0), 0);
    EXPECT_EQ(Add("e", "f"), 0);
}

TEST_F(ColorListCtrlTest, GridLinesAreDrawnOnlyWhenSwitchedOn)
{
    MakeColumns();
    // Counts pixels of the grid colour down the last pixel column of column 0, mapped from the
    // viewport into the grabbed widget as in DrawnCellPixel.
    auto gridPixelsAtFirstEdge = [&] {
        const QImage image = list.grab().toImage();
        const int x = list.viewport()->mapTo(&list, QPoint(list.columnWidth(0) - 1, 0)).x();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += ToColorRef(image.pixelColor(x, y)) == kDeselText ? 1 : 0;
        return count;
    };
    EXPECT_TRUE(list.GridLines());
    // Grid lines are on by default; a hidden grid leaves no pixel of that colour on the edge.
    EXPECT_GT(gridPixelsAtFirstEdge(), 10);
    list.SetGridLines(false);
    EXPECT_EQ(gridPixelsAtFirstEdge(), 0);
}

// ChooseLook is static, so no widget is needed. For Entire, the current row of a focused list
// looks FocusedRow even when it is not highlighted. FocusChange with every flag false still gives
// SelectedNoFocus. For SelectionChange, an unhighlighted row is Ordinary even when it is current
// in a focused list.
TEST(ColorListLookTest, LookFollowsActionFocusAndSelection)
{
    using A = CColorListCtrl::EDrawAction;
    using L = CColorListCtrl::ELook;
    const struct {
        A action;
        bool listFocused, focusedRow, highlighted;
        L expected;
    } cases[] = {
        {A::Entire, true, true, false, L::FocusedRow},
        {A::Entire, true, false, true, L::Selected},
        {A::Entire, true, false, false, L::Ordinary},
        {A::Entire, false, true, true, L::SelectedNoFocus},
        {A::Entire, false, true, false, L::Ordinary},
        {A::FocusChange, false, false, false, L::SelectedNoFocus},
        {A::FocusChange, true, false, true, L::Selected},
        {A::SelectionChange, true, true, true, L::Selected},
        {A::SelectionChange, false, false, true, L::SelectedNoFocus},
        {A::SelectionChange, true, true, false, L::Ordinary},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CColorListCtrl::ChooseLook(c.action, c.listFocused, c.focusedRow, c.highlighted),
                  c.expected)
            << int(c.action) << c.listFocused << c.focusedRow << c.highlighted;
    }
}

} // namespace
