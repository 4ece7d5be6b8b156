#include "webcheck/OnlineResults.h"

#include "webcheck/WebAddress.h"
#include "webcheck/WebConfig.h"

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
        state.m_fOnlineUpdaterVersion = found.m_fUpdaterVersion;
        state.m_fOnlineFirmware = found.m_fFirmwareVersion;
        // The download address becomes a link target and its tooltip. Anything a link would
        // not open is not taken: the new-updater dialog then has no address, as for a file
        // without one.
        state.m_strDownloadURL = IsWebAddress(found.m_strPrimaryUrl) ? found.m_strPrimaryUrl : QString();
        outcome.takenOver = true;
    }

    for (int row = 0; row < kListRows; ++row) {
        for (int column = 0; column < kListColumns; ++column) {
            const SLoggerModel* model = ModelInListCell(row, column);
            if (!model)
                continue;
            const float online = state.m_fOnlineFirmware[model->onlineSlot];
            outcome.labels[row][column] = ListLabel(*model, online);
            outcome.newer[row][column] = IsNewerOnline(*model, online);
            outcome.anyNewer = outcome.anyNewer || outcome.newer[row][column];
        }
    }
    outcome.showNotice = state.m_fOnlineUpdaterVersion > kUpdaterVersion || outcome.anyNewer;
    outcome.unableToContact = found.m_fUpdaterVersion == 0.0f;
    return outcome;
}
