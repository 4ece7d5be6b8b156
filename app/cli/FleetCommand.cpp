/*
 * Runs Detect or Download on several loggers at once, or on one logger with JSON Lines output,
 * with each logger on its own CEngineHost. FleetTargets turns the enumerated ports and the
 * --usb-port and --rs232 choices into targets. A CLoggerRun is built and started per target, then
 * CFleet::Run begins every run and spins an event loop until each run's idle handler has reported
 * its end. CFleet::Finish snapshots each run into an SRunResult, emits result events or the
 * summary table, and picks the exit code. A second stop signal skips the safe points: service
 * records and the table are written, then the process exits at once.
 */
#include "app/cli/FleetCommand.h"

#include "app/cli/FailureDetail.h"
#include "app/cli/FleetOutput.h"
#include "app/cli/LoggerChoice.h"
#include "app/cli/LoggerSurface.h"
#include "app/cli/SerialTrace.h"
#include "app/cli/StopSignals.h"
#include "app/cli/SystemIo.h"
#include "app/host/EngineHost.h"
#include "platform/Clock.h"
#include "platform/PrintableText.h"
#include "platform/SerialDevice.h"
#include "settings/Settings.h"
#include "update/OutcomeText.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double kMsPerSecond = 1000.0;

// One logger's engine with everything it owns: settings, port view, clock, surface, timer.
class CLoggerRun {
public:
    // The surface is labelled with the USB pin in USB mode and with the stored COM number
    // otherwise. m_trace is built from m_clock, which is declared before it, so the member order
    // must be kept.
    CLoggerRun(CFleetOutput& output, const SCliIo& io, const SCliOptions& options,
               const SAppSettings& settings, int usbPin, const QString& model)
        : m_settings(settings),
          m_download{options.verify},
          m_bJson(output.Json()),
          m_surface(output, options.answers, {io.in, io.inIsTerminal, io.err}, settings.m_bUseUSBPort != 0,
                    settings.m_bUseUSBPort ? usbPin : settings.m_nPortNum, model),
          m_trace(m_clock)
    {
        // RunFleetCommand passes 0 here for an RS-232 target, so every run pins its own port view,
        // whatever its mode.
        m_ports.PinToPort(usbPin);
    }

    // False, with the reason in `error` and the exit code in `exitCode`, when it cannot run.
    bool Start(const QString& traceFile, QString& error, int& exitCode)
    {
        // The system factory is used as is unless a trace file is named, in which case it is
        // wrapped so every device it makes writes to m_trace.
        SerialDeviceFactory factory = SystemSerialDeviceFactory();
        if (!traceFile.isEmpty()) {
            bool refused = false;
            if (!m_trace.Open(traceFile, error, &refused)) {
                // A refused trace file is a usage error (exit 2); one that cannot be written is a
                // failure (exit 1).
                error = refused ? QStringLiteral("refusing the trace file %1: %2").arg(traceFile, error)
                                : QStringLiteral("cannot write the trace file %1: %2").arg(traceFile, error);
                exitCode = refused ? kExitUsage : kExitFailure;
                return false;
            }
            factory = TracingDeviceFactory(std::move(factory), m_trace);
        }
        // m_host exists only after this line, so Begin, Host and the transfer-figures lambda need
        // a successful Start first.
        m_host = std::make_unique<CEngineHost>(m_surface, CEngineHost::ESurfaceCalls::OnEngineThread,
                                               m_clock, m_settings, std::move(factory), m_ports);
        m_host->KeepServiceRecord(QStringLiteral("cli"));
        m_host->SetDownloadOptions(m_download);
        CEngineHost& host = *m_host;
        // Builds the progress figures from a fresh snapshot on each call. For example, a tick
        // count of 12500 with transferStart 10000 gives elapsedMs 2500, and active is false while
        // transferState is kTransferIdle.
        m_surface.transferFigures = [&host, this] {
            const SEngineSnapshot engine = host.Snapshot();
            STransferFigures figures;
            figures.active = engine.transferState != kTransferIdle;
            figures.bytesSent = engine.bytesSent;
            figures.imageSize = engine.imageSize;
            figures.elapsedMs = m_clock.GetTickCount() - engine.transferStart;
            return figures;
        };
        // A failed allocation ends Start with exit code 1. The host is left built but the run is
        // never begun.
        if (!host.AllocateImageBuffer()) {
            error = QStringLiteral("no memory for the firmware image");
            exitCode = kExitFailure;
            return false;
        }
        return true;
    }

    void Begin(bool download, const std::function<void()>& onEnd)
    {
        // The m_nMs guard makes only the first idle call count as the end. It freezes the elapsed
        // time, stops the timer, collects the failure lines (printed only in text mode), then
        // calls onEnd once.
        m_host->SetIdleHandler([this, onEnd] {
            if (m_nMs >= 0)
                return;
            m_nMs = m_elapsed.elapsed();
            m_host->StopTransferTimer();
            m_detail = FailureDetailLines(m_host->Snapshot(), m_ports);
            if (!m_bJson)
                for (const QString& line : m_detail)
                    m_surface.PrintLine(line);
            onEnd();
        });
        m_elapsed.start();
        m_host->StartTransferTimer();
        // A stop signal that arrived before this run began is passed on before the command starts.
        if (InterruptRequested())
            m_host->RequestStop();
        if (download)
            m_host->Download();
        else
            m_host->Detect();
    }

    CEngineHost& Host() { return *m_host; }
    CLoggerSurface& Surface() { return m_surface; }
    // The lines that say why the logger could not be reached; empty when it could.
    const QStringList& FailureDetail() const { return m_detail; }
    // Once the run has ended, this reports the frozen duration; before that, the live one. For
    // example, 2345 ms gives 2.345.
    double Seconds() const
    {
        return (m_nMs >= 0 ? m_nMs : m_elapsed.elapsed()) / kMsPerSecond;
    }

private:
    SAppSettings m_settings;
    SDownloadOptions m_download;
    bool m_bJson;
    CEnumSerialPorts m_ports;
    CSteadyClock m_clock;
    CLoggerSurface m_surface;
    CSerialTrace m_trace;
    std::unique_ptr<CEngineHost> m_host;
    QElapsedTimer m_elapsed;
    // Stays -1 until the idle handler records the end, and Seconds and the handler both test for
    // it.
    qint64 m_nMs = -1;
    QStringList m_detail;
};

// The per-logger facts Finish needs: the table cells, the snapshot for tallying and the last
// status text.
struct SRunResult {
    QString port;
    QString model;
    QString before;
    QString after;
    QString result;
    double seconds = 0.0;
    bool ok = false;
    SEngineSnapshot engine;
    QString lastStatus;
};

// After an interrupt, the snapshot's outcome is replaced by what OutcomeWhenAbandoned makes of it.
// `after` is filled only for Updated, so other outcomes show "-" or null.
SRunResult ResultOf(CLoggerRun& run, bool download)
{
    SRunResult result;
    result.engine = run.Host().Snapshot();
    // A program ending at once takes each logger as it stands, as its record line does.
    if (InterruptRequested())
        result.engine.outcome = OutcomeWhenAbandoned(result.engine.outcome, result.engine.loggerChanged);
    const SEngineSnapshot& engine = result.engine;
    result.port = run.Surface().Port();
    result.model = run.Surface().Model();
    result.before = FirmwareText(engine.loggerVersion);
    if (engine.outcome == ECommandOutcome::Updated)
        result.after = FirmwareText(engine.imageVersion);
    result.result = OutcomeText(engine.outcome);
    result.seconds = run.Seconds();
    result.ok = CommandSucceeded(engine, download);
    result.lastStatus = run.Surface().LastStatus();
    return result;
}

// Empty text becomes JSON null, so a script tests for null instead of an empty string.
QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject ResultEvent(CLoggerRun& run, const SRunResult& result, bool download)
{
    const SEngineSnapshot& engine = result.engine;
    // "seconds" is rounded to one decimal, e.g. 2.345 becomes qRound(23.45) = 23, which gives 2.3.
    // "verified" is null when no check was asked, otherwise true or false.
    QJsonObject fields{
        {QStringLiteral("command"), download ? QStringLiteral("download") : QStringLiteral("detect")},
        {QStringLiteral("outcome"), result.result},
        {QStringLiteral("failure"), TextOrNull(FailureText(engine.outcome))},
        {QStringLiteral("ok"), result.ok},
        {QStringLiteral("identity"), TextOrNull(engine.identity)},
        {QStringLiteral("bootloader_version"), TextOrNull(FirmwareText(engine.bootloaderVersion))},
        {QStringLiteral("firmware_before"), TextOrNull(result.before)},
        {QStringLiteral("firmware_after"), TextOrNull(result.after)},
        {QStringLiteral("verified"), engine.verification == EVerification::NotAsked
                                         ? QJsonValue()
                                         : QJsonValue(engine.verification == EVerification::Verified)},
        {QStringLiteral("verification"), TextOrNull(VerificationText(engine.verification))},
        {QStringLiteral("firmware_found"), TextOrNull(FirmwareText(engine.verifiedVersion))},
        {QStringLiteral("bytes_sent"), engine.bytesSent},
        {QStringLiteral("frames_acked"), engine.framesAcked},
        {QStringLiteral("seconds"), qRound(result.seconds * 10.0) / 10.0},
        {QStringLiteral("status"), result.lastStatus},
    };
    // left_in is added only after an interrupt, a stop or a failure, where the logger's state is
    // in question.
    if (InterruptRequested() || IsStop(engine.outcome) || IsFailure(engine.outcome))
        fields.insert(QStringLiteral("left_in"), LeftInText(engine.leftIn));
    if (!run.FailureDetail().isEmpty())
        fields.insert(QStringLiteral("detail"), run.FailureDetail().join(QLatin1Char('\n')));
    return run.Surface().MakeEvent(QStringLiteral("result"), fields);
}

// The heading under which the summary counts a logger.
enum class ETally { Updated, Current, WouldUpdate, Newer, Declined, Failed, Stopped, NotRun };

// sameVersion compares the formatted versions, and needs a read version above 0, so an unread
// logger version is never counted as Current.
ETally TallyOf(const SEngineSnapshot& engine)
{
    const bool sameVersion = engine.loggerVersion > 0.0f &&
                             FirmwareText(engine.loggerVersion) == FirmwareText(engine.imageVersion);
    switch (engine.outcome) {
    case ECommandOutcome::Updated:
        // A check that did not find the new firmware running makes the Download a failure.
        return CommandSucceeded(engine, true) ? ETally::Updated : ETally::Failed;
    case ECommandOutcome::VersionRead:
        if (sameVersion)
            return ETally::Current;
        // A differing version below the carried one counts as WouldUpdate. Any other, e.g. 4.10
        // against a carried 4.03, counts as Newer.
        return engine.loggerVersion < engine.imageVersion ? ETally::WouldUpdate : ETally::Newer;
    case ECommandOutcome::Declined:
        // A reload declined leaves a logger that already runs the carried firmware.
        return sameVersion ? ETally::Current : ETally::Declined;
    case ECommandOutcome::Stopped:
    case ECommandOutcome::StoppedInBootloader:
        return ETally::Stopped;
    case ECommandOutcome::None:
        return ETally::NotRun;
    default:
        // Outcomes that are neither failures nor listed above count as NotRun, which has no
        // heading in TallyLine.
        return IsFailure(engine.outcome) ? ETally::Failed : ETally::NotRun;
    }
}

// What Download would do with a logger Detect has read, from how the summary counts it.
QString DownloadWouldText(const SEngineSnapshot& engine)
{
    // Detect results only, and only when a carried image version was read, since a comparison
    // against 0 would mean nothing.
    if (engine.outcome != ECommandOutcome::VersionRead || engine.imageVersion <= 0.0f)
        return {};
    switch (TallyOf(engine)) {
    case ETally::Current:
        return QStringLiteral("nothing (current)");
    case ETally::WouldUpdate:
        return QStringLiteral("update");
    case ETally::Newer:
        return QStringLiteral("downgrade (asks)");
    default:
        return {};
    }
}

// "2 updated, 1 current, 0 declined, 0 failed, 0 stopped": every heading of the command, so that
// a reader (or a script) finds each count in the same place.
QString TallyLine(const std::vector<SRunResult>& results, bool download)
{
    struct SHeading {
        ETally tally;
        const char* words;
        bool download;
        bool detect;
    };
    // Each heading is flagged for the commands it shows under. Download lists updated, current,
    // declined, failed and stopped; Detect lists current, older, newer, failed and stopped.
    static constexpr SHeading kHeadings[] = {
        {ETally::Updated, "updated", true, false},
        {ETally::Current, "current", true, true},
        {ETally::WouldUpdate, "older than the carried firmware", false, true},
        {ETally::Newer, "newer than the carried firmware", false, true},
        {ETally::Declined, "declined", true, false},
        {ETally::Failed, "failed", true, true},
        {ETally::Stopped, "stopped", true, true},
    };
    QStringList parts;
    for (const SHeading& heading : kHeadings) {
        if (!(download ? heading.download : heading.detect))
            continue;
        const auto count = std::count_if(results.begin(), results.end(), [&heading](const SRunResult& r) {
            return TallyOf(r.engine) == heading.tally;
        });
        parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(heading.words));
    }
    // The total counts every result, NotRun included, so the counts after the colon can add up to
    // less than the total. "s" is dropped only for exactly one logger.
    return QStringLiteral("%1 logger%2: %3.")
        .arg(results.size())
        .arg(results.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(parts.join(QStringLiteral(", ")));
}

QString SummaryTable(const std::vector<SRunResult>& results, bool download)
{
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // Download shows before and after; Detect instead shows the logger's firmware, the carried
    // firmware and what Download would do with it.
    const QStringList header = download
        ? QStringList{QStringLiteral("Port"), QStringLiteral("Model"), QStringLiteral("Before"),
                      QStringLiteral("After"), QStringLiteral("Result"), QStringLiteral("Seconds"),
                      QStringLiteral("Bootloader"), QStringLiteral("Identity")}
        : QStringList{QStringLiteral("Port"), QStringLiteral("Model"), QStringLiteral("Firmware"),
                      QStringLiteral("Carried"), QStringLiteral("Download would"),
                      QStringLiteral("Result"), QStringLiteral("Seconds"), QStringLiteral("Bootloader"),
                      QStringLiteral("Identity")};
    std::vector<QStringList> rows{header};
    for (const SRunResult& r : results) {
        QString outcome = r.result;
        // A failed result carries its last status, made printable and collapsed to one line, so
        // the reason fits in the row.
        if (IsFailure(r.engine.outcome) && !r.lastStatus.isEmpty())
            outcome += QStringLiteral(": ") + PrintableText(r.lastStatus).simplified();
        if (r.engine.verification == EVerification::Verified)
            outcome += QStringLiteral(", verified");
        else if (r.engine.verification != EVerification::NotAsked)
            outcome += QStringLiteral(", not verified (%1)").arg(VerificationText(r.engine.verification));
        QStringList row{orDash(r.port), orDash(r.model), orDash(r.before)};
        if (download)
            row << orDash(r.after);
        else
            row << orDash(FirmwareText(r.engine.imageVersion)) << orDash(DownloadWouldText(r.engine));
        row << outcome << QString::number(r.seconds, 'f', 1)
            << orDash(FirmwareText(r.engine.bootloaderVersion)) << orDash(r.engine.identity);
        rows.push_back(row);
    }
    // Each column's width is its longest cell, header included. Every cell but the last is padded
    // to width + 2, so no line ends in spaces.
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    QString table;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column)
            line += column + 1 < row.size() ? row[column].leftJustified(widths[column] + 2) : row[column];
        table += line + QLatin1Char('\n');
    }
    // The table ends with the tally line and a newline; Finish chops that newline before printing.
    return table + TallyLine(results, download) + QLatin1Char('\n');
}

// The runs of one command at once: started together, ended as each reaches its end, stopped
// together on a stop signal.
class CFleet {
public:
    CFleet(const SCliIo& io, bool json) : m_io(io), m_output(io.out, io.outIsTerminal, json) {}

    CFleetOutput& Output() { return m_output; }
    std::vector<std::unique_ptr<CLoggerRun>>& Runs() { return m_runs; }

    void Run(bool download)
    {
        // Registered work to run if the program must end at once: it writes each run's service
        // record.
        const CWorkBeforeEndingAtOnce recordFirst([this] {
            for (auto& run : m_runs)
                run->Host().WriteServiceRecordNow();
        });
        QEventLoop loop;
        // Counts runs that have not yet ended. Each run's end lowers it, and the loop quits when
        // it reaches zero.
        size_t pending = m_runs.size();
        // The first signal asks every engine to stop at its next safe point. A second one calls
        // EndAtOnce, which does not return.
        ConnectStopSignals(&loop, [this, download] {
            if (StopSignalCount() > 1)
                EndAtOnce(download); // the user will not wait for the safe points
            for (auto& run : m_runs)
                run->Host().RequestStop();
        });
        for (auto& run : m_runs)
            run->Begin(download, [this, &run = *run, download, &pending, &loop] {
                if (!m_output.Json()) {
                    // In text mode each logger's closing line is printed as soon as it ends, not
                    // when the whole fleet has ended.
                    const QString closing =
                        ClosingLines(run.Host().Snapshot(), download, InterruptRequested());
                    if (!closing.isEmpty())
                        run.Surface().PrintLine(closing);
                }
                if (--pending == 0)
                    loop.quit();
            });
        // Runs may all end while Begin is still being called, and then the loop is skipped.
        if (pending > 0)
            loop.exec();
        m_output.EndProgress();
    }

    std::vector<SRunResult> Results(bool download)
    {
        std::vector<SRunResult> results;
        for (auto& run : m_runs) {
            // Each surface's progress is ended before its snapshot is taken, so no progress output
            // follows the results.
            run->Surface().EndProgress();
            results.push_back(ResultOf(*run, download));
        }
        return results;
    }

    // The result events, or the summary table; the exit code.
    int Finish(bool download, bool table)
    {
        const std::vector<SRunResult> results = Results(download);
        // Starts true when there are no results, so an empty fleet never reports success through
        // the table path.
        bool anyFailed = results.empty();
        for (size_t i = 0; i < results.size(); ++i) {
            anyFailed = anyFailed || TallyOf(results[i].engine) == ETally::Failed;
            if (m_output.Json())
                m_output.Event(ResultEvent(*m_runs[i], results[i], download));
        }
        if (table && !m_output.Json())
            m_output.Line(SummaryTable(results, download).chopped(1));
        // After an interrupt, the exit code comes from the first stop signal, whatever the
        // loggers' results.
        if (InterruptRequested()) {
            StopFinished();
            return ExitCodeForSignal(FirstStopSignal());
        }
        // One logger alone ends as a single command does; several succeed when none failed, a
        // No to one of them being the user's choice, not a fault.
        if (!table)
            return results.empty() ? kExitFailure : ExitCodeForOutcome(results.front().engine, download);
        // Only a Failed tally fails the fleet. For example, 2 updated and 1 declined exits 0.
        return anyFailed ? kExitFailure : kExitSuccess;
    }

private:
    // Writes the service records and prints the summary, then flushes stdio, because _Exit runs no
    // destructors or exit handlers.
    [[noreturn]] void EndAtOnce(bool download)
    {
        // The engines may be in the middle of a read or a pause; the kernel closes the ports
        // and drops their locks when the process ends.
        DoWorkBeforeEndingAtOnce();
        Finish(download, true);
        std::fflush(nullptr);
        std::_Exit(ExitCodeForSignal(FirstStopSignal()));
    }

    SCliIo m_io;
    CFleetOutput m_output;
    std::vector<std::unique_ptr<CLoggerRun>> m_runs;
};

// Prefixes the program name and passes the text through PrintableLines before writing it to
// standard error.
void PrintError(const SCliIo& io, const QString& text)
{
    WriteText(io.err, PrintableLines(QStringLiteral("tarnwick-cli: %1\n").arg(text)));
}

} // namespace

// Targets come in three groups: USB logger ports found (skipping those named by --rs232 or left
// out of a non-empty --usb-port list), then --usb-port numbers not found as loggers (no model),
// then --rs232 ports in the order given. For example, loggers on COM3 and COM5 with --usb-port
// COM5 COM9 and --rs232 3 give COM5 (USB, with model), COM9 (USB) and COM3 (RS-232).
QList<SFleetTarget> FleetTargets(const QList<SSerInfo>& ports, const QList<int>& usbChoice,
                                 const QList<int>& rs232Ports)
{
    QList<SFleetTarget> targets;
    QList<int> found;
    for (const SUsbLoggerPort& logger : UsbLoggerPorts(ports)) {
        const int number = logger.comNumber;
        if (rs232Ports.contains(number) || (!usbChoice.isEmpty() && !usbChoice.contains(number)))
            continue;
        targets.append({number, true, logger.model});
        found.append(number);
    }
    for (const int chosen : usbChoice)
        if (!found.contains(chosen) && !rs232Ports.contains(chosen))
            targets.append({chosen, true, QString()});
    for (const int port : rs232Ports)
        targets.append({port, false, QString()});
    return targets;
}

int RunFleetCommand(const SCliOptions& options, const SCliIo& io, bool download)
{
    InstallStopSignals();
    QList<SSerInfo> ports;
    CEnumSerialPorts().EnumeratePorts(ports);
    const QList<SFleetTarget> targets =
        FleetTargets(ports, options.fleetUsbPorts, options.fleetRs232Ports);
    if (targets.isEmpty()) {
        PrintError(io, QStringLiteral("no logger found: no USB port names a logger, and no --rs232 "
                                      "port was given"));
        return kExitFailure;
    }
    SAppSettings stored;
    // The settings are gathered once with start defaults applied, then copied per target, and each
    // copy is switched to the target's mode.
    ExchangeSettings(stored, 1);
    ApplyStartDefaults(stored);
    CFleet fleet(io, options.json);
    for (const SFleetTarget& target : targets) {
        SAppSettings settings = stored;
        settings.m_bUseUSBPort = target.usb ? 1 : 0;
        if (!target.usb)
            settings.m_nPortNum = target.comNumber;
        fleet.Runs().push_back(std::make_unique<CLoggerRun>(
            fleet.Output(), io, options, settings, target.usb ? target.comNumber : 0,
            target.model));
        QString error;
        int exitCode = kExitFailure;
        // Fleet runs get no trace file. The first run that cannot start ends the command with its
        // exit code before any logger is begun.
        if (!fleet.Runs().back()->Start(QString(), error, exitCode)) {
            PrintError(io, error);
            return exitCode;
        }
    }
    fleet.Run(download);
    return fleet.Finish(download, true);
}

int RunJsonLoggerCommand(const SCliOptions& options, const SCliIo& io, bool download)
{
    InstallStopSignals();
    SAppSettings settings;
    // The single logger is chosen from the options and the settings. A refusal is a usage error
    // (exit 2) and no run is built.
    const SLoggerChoice logger = ChooseSingleLogger(options, settings);
    if (!logger.refusal.isEmpty()) {
        PrintError(io, logger.refusal);
        return kExitUsage;
    }
    CFleet fleet(io, true);
    fleet.Runs().push_back(std::make_unique<CLoggerRun>(
        fleet.Output(), io, options, settings, logger.UsbPin(), logger.model));
    QString error;
    int exitCode = kExitFailure;
    if (!fleet.Runs().back()->Start(options.traceFile, error, exitCode)) {
        PrintError(io, error);
        return exitCode;
    }
    fleet.Run(download);
    // No table is printed here, so the exit code comes from this one logger's outcome, as in a
    // single text-mode command.
    return fleet.Finish(download, false);
}
