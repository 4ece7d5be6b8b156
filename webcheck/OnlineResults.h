#pragma once
#include "settings/AppSettings.h"
#include "catalogue/ModelTable.h"
#include "webcheck/VersionFile.h"

#include <QString>

#include <array>

// The front ends take the version-check thread's results over this long after its start (the
// window's timer 2, the terminal's versions command); results that come later are not shown,
// so a check that fails must be over by then.
inline constexpr int kOnlineTakeOverMs = 7000;

// The online results as the window keeps them once taken over from the version-check thread.
struct SOnlineState {
    float m_fOnlineUpdaterVersion = 0.0f;
    std::array<float, kOnlineFirmwareSlots> m_fOnlineFirmware{};
    QString m_strDownloadURL = QStringLiteral(" "); // one blank: no address known yet
};

// What the version list and the notices show after the take-over.
struct SOnlineOutcome {
    bool takenOver = false;       // the thread's values were copied
    QString labels[kListRows][kListColumns];
    bool newer[kListRows][kListColumns] = {};
    bool anyNewer = false;        // some listed model has newer firmware online
    bool showNotice = false;      // "New version available" and the new-updater status text
    bool unableToContact = false; // the version file was read but its updater version was not a number
};

inline constexpr int kHighlightColourIndex = 11; // magenta
inline constexpr int kNormalCellColourIndex = 0; // the window colour

// Status texts of the results step.
QString NewUpdaterStatusText();
QString UnableToContactStatusText();
// The status text the window starts with.
QString CheckWebsiteStatusText();

// How the check ended, in the words both front ends use. The name is the outcome as
// `versions --json` gives it: "ok", "unreachable", "not a version file" or "too large".
QString CheckOutcomeName(ECheckOutcome outcome);
// Why, in a few words; what came from outside is made printable and cut short.
QString CheckDetailText(const SWebCheckResults& found);
// "Online check: <name> (<detail>)", one line.
QString CheckOutcomeLine(const SWebCheckResults& found);

// Takes over what the thread found (unless its updater version is exactly 0.0, which means the
// file was read but held no usable version). The download address is taken only when it is a
// web address a link opens (else it becomes empty), the crash-report address only when it is an
// https address and the support e-mail only when it is a mailbox in the maker's domain; a
// settings text that fails keeps its old value. Then works out the list and the notices from
// the carried and online versions.
SOnlineOutcome TakeOverOnlineResults(const SWebCheckResults& found, SOnlineState& state,
                                     SAppSettings& settings);
