/*
 * Turns the check thread's results into what the front ends show: fixed status texts, a one-line
 * outcome built from the step, the HTTP status and the outside subject, and a take-over that
 * copies accepted values into the window's state and settings. TakeOverOnlineResults works out the
 * labels and highlights of every list cell from SOnlineState, not from the thread's results. So a
 * take-over that copies nothing still redraws from the values kept before.
 */
#include "webcheck/OnlineResults.h"

#include "platform/PrintableText.h"
#include "webcheck/VersionFetch.h"
#include "webcheck/WebAddress.h"
#include "webcheck/WebConfig.h"

namespace {
// A network error or a reader's message from outside is a line, not a page.
constexpr qsizetype kMaxDetailSubjectLength = 200;
constexpr int kMillisecondsPerSecond = 1000;
// Statuses from 200 up to but not including 300 count as success in the detail text below.
constexpr int kFirstUnsuccessfulStatus = 300;
constexpr int kFirstSuccessfulStatus = 200;
} // namespace

QString NewUpdaterStatusText()
{
    return QStringLiteral(
        "New Updater available.\nIt is highly recommended to use new version for highlighted loggers.");
}

QString UnableToContactStatusText()
{
    return QStringLiteral("Unable to contact Orvane Raduvavivov server.\n") + CheckWebsiteStatusText();
}

QString CheckWebsiteStatusText()
{
    return QStringLiteral("Check Orvane Raduvavivov website for current version: ") +
           QLatin1String(kMakerWebAddress);
}

QString CheckOutcomeName(ECheckOutcome outcome)
{
    switch (outcome) {
    case ECheckOutcome::Ok:
        return QStringLiteral("ok");
    case ECheckOutcome::Unreachable:
        return QStringLiteral("unreachable");
    case ECheckOutcome::NotAVersionFile:
        return QStringLiteral("not a version file");
    case ECheckOutcome::TooLarge:
        return QStringLiteral("too large");
    }
    return QString();
}

QString CheckDetailText(const SWebCheckResults& found)
{
    const SCheckReport& check = found.m_check;
    // The subject is cleaned once here, whichever step uses it; steps whose text does not show it
    // ignore it.
    const QString subject = PrintableText(check.subject, kMaxDetailSubjectLength);
    QString detail;
    switch (check.step) {
    case ECheckStep::NotFinished:
        // A check with no result at take-over time: 7000 ms / 1000 gives "no answer within 7 s".
        detail = QStringLiteral("no answer within %1 s").arg(kOnlineTakeOverMs / kMillisecondsPerSecond);
        break;
    case ECheckStep::AddressRefused:
        detail = QStringLiteral("the version file's address is not an https address");
        break;
    case ECheckStep::NetworkError:
        // Qt's own description is shown as it came; the fixed words are used only when it gave
        // none.
        detail = subject.isEmpty() ? QStringLiteral("network error") : subject;
        break;
    case ECheckStep::TimedOut:
        detail = QStringLiteral("the answer did not come in time");
        break;
    case ECheckStep::RedirectRefused:
        detail = QStringLiteral("sent on to an address that is not https");
        break;
    case ECheckStep::TooLarge:
        detail = QStringLiteral("the answer is over %1 bytes").arg(kMaxVersionFileBytes);
        break;
    case ECheckStep::UnknownEncoding:
        detail = QStringLiteral("its encoding \"%1\" is not one that is read").arg(subject);
        break;
    case ECheckStep::Undecodable:
        detail = QStringLiteral("not %1 text").arg(subject);
        break;
    case ECheckStep::NotXml:
        detail = subject.isEmpty() ? QStringLiteral("not XML") : QStringLiteral("not XML: %1").arg(subject);
        break;
    case ECheckStep::InternalSubset:
        detail = QStringLiteral("a document type declaration with an internal subset is refused");
        break;
    case ECheckStep::NoUsableVersion:
        // Below 0 means Program_Version was never found (still -1.0). 0.0 means it was found, but
        // its text was not a usable number, e.g. "12" or "abc".
        detail = found.m_fUpdaterVersion < 0.0f
                     ? QStringLiteral("no Program_Version")
                     : QStringLiteral("Program_Version is not a number above 0 and below %1")
                           .arg(static_cast<double>(kVersionCeiling));
        break;
    case ECheckStep::VersionRead:
        // Two decimals, e.g. 2.5 prints as "updater 2.50 online".
        detail = QString::asprintf("updater %.2f online", static_cast<double>(found.m_fUpdaterVersion));
        break;
    }
    // An httpStatus of 0 means no answer and adds nothing, and so does 200 to 299. For example,
    // 404 turns "not XML" into "not XML; the server answered with status 404".
    const bool statusSaysFailure = check.httpStatus != 0 && (check.httpStatus < kFirstSuccessfulStatus ||
                                                             check.httpStatus >= kFirstUnsuccessfulStatus);
    if (statusSaysFailure)
        detail += QStringLiteral("; the server answered with status %1").arg(check.httpStatus);
    return detail;
}

QString CheckOutcomeLine(const SWebCheckResults& found)
{
    // E.g. a failed connection with no description from Qt gives "Online check: unreachable
    // (network error)".
    return QStringLiteral("Online check: %1 (%2)")
        .arg(CheckOutcomeName(OutcomeOf(found.m_check.step)), CheckDetailText(found));
}

SOnlineOutcome TakeOverOnlineResults(const SWebCheckResults& found, SOnlineState& state,
                                     SAppSettings& settings)
{
    SOnlineOutcome outcome;
    // Exactly 0.0 is the thread's "read, but not a number": nothing of that file is trusted.
    if (found.m_fUpdaterVersion != 0.0f) {
        // The two settings texts are kept in the settings file for later runs: only a whole
        // https address and a whole mailbox at the maker's are worth keeping.
        if (IsHttpsAddress(found.m_strAdditionalUrl))
            settings.m_strUploadCrashURL = found.m_strAdditionalUrl;
        if (IsMailboxInDomain(found.m_strSupportEmail, QLatin1String(kMakerDomain)))
            settings.m_strUploadCrashEmail = found.m_strSupportEmail;
        // Any value other than exactly 0.0, including the -1.0 of a file never read, is copied, so
        // the state then mirrors the thread's updater and firmware values.
        state.m_fOnlineUpdaterVersion = found.m_fUpdaterVersion;
        state.m_fOnlineFirmware = found.m_fFirmwareVersion;
        // The download address becomes a link target and its tooltip. Anything a link would
        // not open is not taken: the new-updater dialog then has no address, as for a file
        // without one.
        state.m_strDownloadURL = IsWebAddress(found.m_strPrimaryUrl) ? found.m_strPrimaryUrl : QString();
        outcome.takenOver = true;
    }

    // Cells that have no model are skipped and keep an empty label and newer set to false.
    for (int row = 0; row < kListRows; ++row) {
        for (int column = 0; column < kListColumns; ++column) {
            const SLoggerModel* model = ModelInListCell(row, column);
            if (!model)
                continue;
            // The firmware comes from state, so when nothing was taken over the list uses an
            // earlier take-over's versions or the zero start values.
            const float online = state.m_fOnlineFirmware[model->onlineSlot];
            outcome.labels[row][column] = ListLabel(*model, online);
            outcome.newer[row][column] = IsNewerOnline(*model, online);
            outcome.anyNewer = outcome.anyNewer || outcome.newer[row][column];
        }
    }
    // Compares the stored online updater version with kUpdaterVersion; any listed model with newer
    // firmware is enough on its own.
    outcome.showNotice = state.m_fOnlineUpdaterVersion > kUpdaterVersion || outcome.anyNewer;
    // Only an exact 0.0 sets this; a -1.0 (never read) leaves it false.
    outcome.unableToContact = found.m_fUpdaterVersion == 0.0f;
    return outcome;
}
