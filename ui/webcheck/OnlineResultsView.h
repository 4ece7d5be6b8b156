#pragma once
#include "webcheck/OnlineResults.h"

class CColorListCtrl;
class CColorStatic;
class IDialogSurface;

inline constexpr uint32_t kNoticeTextColour = 0xB50F0B;

// The version list's single row while the check runs.
void ShowCheckingRow(CColorListCtrl& list);
// Timer 3: the "Please wait." cell blinks magenta.
void BlinkCheckingCell(CColorListCtrl& list);

// The widgets the results step fills.
struct SOnlineResultsWidgets {
    CColorListCtrl& list;
    CColorStatic& notice; // "New version available", clickable
    CColorStatic& note;   // "Update available for highlighted loggers"
    IDialogSurface& status;
};

// Timer 2's work: takes the thread's results over and shows them. A check that did not end
// well is also named in one line on stderr (CheckOutcomeLine).
void ShowOnlineResults(const SWebCheckResults& found, SOnlineState& state, SAppSettings& settings,
                       SOnlineResultsWidgets& widgets);
