/*
 * Draws the version list and status for the online version check: the checking row and its
 * blinking cell while the thread runs, then the results once taken over. Both the checking row and
 * the results first clear the list back to its two columns, so each starts from an empty list.
 */
#include "ui/webcheck/OnlineResultsView.h"

#include "ui/ColorListCtrl.h"
#include "ui/ColorStatic.h"
#include "update/DialogSurface.h"

#include <cstdio>

namespace {
constexpr COLORREF kMagenta = 0xFF00FF;

void ResetColumns(CColorListCtrl& list)
{
    list.DeleteAllRows();
    list.SetGridLines(false);
    const QStringList names{QStringLiteral("Item"), QStringLiteral("Sub1")};
    const QList<quint8> widths{50, 50};
    list.InsertColumns(&names, &widths);
}
} // namespace

void ShowCheckingRow(CColorListCtrl& list)
{
    ResetColumns(list);
    const QStringList row{QStringLiteral("Checking online..."), QStringLiteral("Please wait.")};
    list.AddRow(&row);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
}

void BlinkCheckingCell(CColorListCtrl& list)
{
    // The right cell of the first row toggles: if it shows magenta it goes back to the normal
    // colour index, and anything else takes the highlight index.
    const bool lit = list.GetFirstRowRightBackColour() == kMagenta;
    list.SetCellBackColour(0, lit ? kNormalCellColourIndex : kHighlightColourIndex, 1);
}

void ShowOnlineResults(const SWebCheckResults& found, SOnlineState& state, SAppSettings& settings,
                       SOnlineResultsWidgets& widgets)
{
    // Takes the findings over into state and settings first; everything drawn below comes from the
    // returned outcome.
    const SOnlineOutcome outcome = TakeOverOnlineResults(found, state, settings);

    ResetColumns(widgets.list);
    for (int row = 0; row < kListRows; ++row) {
        const QStringList labels{outcome.labels[row][0], outcome.labels[row][1]};
        widgets.list.AddRow(&labels);
        for (int column = 0; column < kListColumns; ++column) {
            if (outcome.newer[row][column])
                widgets.list.SetCellBackColour(row, kHighlightColourIndex, column);
        }
    }
    widgets.list.setSelectionBehavior(QAbstractItemView::SelectRows);

    if (outcome.showNotice) {
        widgets.notice.show();
        widgets.notice.SetTextColour(kNoticeTextColour);
        widgets.status.SetStatusKind(EStatusKind::Attention);
        widgets.status.SetStatusText(NewUpdaterStatusText());
        // The note on highlighted loggers appears only with the notice, and only when some cell
        // was marked newer.
        if (outcome.anyNewer)
            widgets.note.show();
    }
    // Set after the notice's text, so when both apply the status ends on the contact failure.
    if (outcome.unableToContact)
        widgets.status.SetStatusText(UnableToContactStatusText());

    // The panel's texts stay as they always were and cannot say why a check found nothing;
    // whoever started the program from a terminal, or keeps its output, gets the reason.
    if (OutcomeOf(found.m_check.step) != ECheckOutcome::Ok)
        std::fputs((CheckOutcomeLine(found) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}
