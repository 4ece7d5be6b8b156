#include "app/cli/VersionsCommand.h"

#include "app/cli/FleetOutput.h"
#include "catalogue/ModelTable.h"
#include "settings/Settings.h"
#include "webcheck/OnlineResults.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

int RunVersions(const SCliOptions& options, const SCliIo& io)
{
    CWebCheckThread thread;
    thread.SetUrl(VersionFileUrl());
    QEventLoop loop;
    QObject::connect(&thread, &CWebCheckThread::WorkDone, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(kOnlineTakeOverMs, &loop, &QEventLoop::quit);
    thread.start();
    // The thread publishes everything at once, so taking its results when it is done shows
    // what the window would show at the deadline.
    if (!thread.IsWorkDone())
        loop.exec();

    SAppSettings settings; // the settings texts are taken over here only, never saved
    ExchangeSettings(settings, 1);
    SOnlineState state;
    const SWebCheckResults found = thread.Results();
    const SOnlineOutcome outcome = TakeOverOnlineResults(found, state, settings);

    CFleetOutput output(io.out, io.outIsTerminal, options.json);
    for (int row = 0; row < kListRows; ++row) {
        for (int column = 0; column < kListColumns; ++column) {
            if (!ModelInListCell(row, column))
                continue;
            QString line = outcome.labels[row][column];
            if (options.json) {
                output.Event({{QStringLiteral("event"), QStringLiteral("version")},
                              {QStringLiteral("text"), line},
                              {QStringLiteral("newer"), outcome.newer[row][column]}});
                continue;
            }
            if (outcome.newer[row][column])
                line += QStringLiteral(" *");
            output.Line(line);
        }
    }
    QStringList notices;
    if (outcome.showNotice) {
        notices << QStringLiteral("New version available");
        if (outcome.anyNewer)
            notices << QStringLiteral("Update available for highlighted loggers");
        notices << NewUpdaterStatusText();
    }
    if (outcome.unableToContact)
        notices << UnableToContactStatusText();
    for (const QString& notice : notices) {
        if (options.json)
            output.Event({{QStringLiteral("event"), QStringLiteral("notice")},
                          {QStringLiteral("text"), notice}});
        else
            output.Line(notice);
    }
    // The window's texts cannot tell an unreachable server from a file without a version or
    // from an up-to-date one; this line can.
    if (options.json)
        output.Event({{QStringLiteral("event"), QStringLiteral("check")},
                      {QStringLiteral("outcome"), CheckOutcomeName(OutcomeOf(found.m_check.step))},
                      {QStringLiteral("detail"), CheckDetailText(found)}});
    else
        output.Line(CheckOutcomeLine(found));
    return kExitSuccess;
}
