#include "app/cli/FleetCommand.h"

#include "app/cli/FailureDetail.h"
#include "app/cli/FleetOutput.h"
#include "app/cli/LoggerSurface.h"
#include "app/cli/SerialTrace.h"
#include "app/cli/StopSignals.h"
#include "app/cli/SystemIo.h"
#include "app/host/EngineHost.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "settings/Settings.h"
#include "update/OutcomeText.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double kMsPerSecond = 1000.0;

// One logger's engine with everything it owns: settings, port view, clock, surface, timer.
class CLoggerRun {
public:
    CLoggerRun(CFleetOutput& output, const SCliIo& io, EAnswerPolicy answers,
               const SAppSettings& settings, int usbPin, const QString& model)
        : m_settings(settings),
          m_bJson(output.Json()),
          m_surface(output, answers, {io.in, io.inIsTerminal, io.err}, settings.m_bUseUSBPort != 0,
                    settings.m_bUseUSBPort ? usbPin : settings.m_nPortNum, model),
          m_trace(m_clock)
    {
        m_ports.PinToPort(usbPin);
    }

    // False, with the reason in `error` and the exit code in `exitCode`, when it cannot run.
    bool Start(const QString& traceFile, QString& error, int& exitCode)
    {
        SerialDeviceFactory factory = SystemSerialDeviceFactory();
        if (!traceFile.isEmpty()) {
            bool refused = false;
            if (!m_trace.Open(traceFile, error, &refused)) {
                error = refused ? QStringLiteral("refusing the trace file %1: %2").arg(traceFile, error)
                                : QStringLiteral("cannot write the trace file %1: %2").arg(traceFile, error);
                exitCode = refused ? kExitUsage : kExitFailure;
                return false;
            }
            factory = TracingDeviceFactory(std::move(factory), m_trace);
        }
        m_host = std::make_unique<CEngineHost>(m_surface, CEngineHost::ESurfaceCalls::OnEngineThread,
                                               m_clock, m_settings, std::move(factory), m_ports);
        m_host->KeepServiceRecord(QStringLiteral("cli"));
        CEngineHost& host = *m_host;
        m_surface.transferFigures = [&host, this] {
            const SEngineSnapshot engine = host.Snapshot();
            STransferFigures figures;
            figures.active = engine.transferState != kTransferIdle;
            figures.bytesSent = engine.bytesSent;
            figures.imageSize = engine.imageSize;
            figures.elapsedMs = m_clock.GetTickCount() - engine.transferStart;
            return figures;
        };
        if (!host.AllocateImageBuffer()) {
            error = QStringLiteral("no memory for the firmware image");
            exitCode = kExitFailure;
            return false;
        }
        return true;
    }

    void Begin(bool download, const std::function<void()>& onEnd)
    {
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
    double Seconds() const
    {
        return (m_nMs >= 0 ? m_nMs : m_elapsed.elapsed()) / kMsPerSecond;
    }

private:
    SAppSettings m_settings;
    bool m_bJson;
    CEnumSerialPorts m_ports;
    CSteadyClock m_clock;
    CLoggerSurface m_surface;
    CSerialTrace m_trace;
    std::unique_ptr<CEngineHost> m_host;
    QElapsedTimer m_elapsed;
    qint64 m_nMs = -1;
    QStringList m_detail;
};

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

SRunResult ResultOf(CLoggerRun& run, bool download)
{
    SRunResult result;
    result.engine = run.Host().Snapshot();
    const SEngineSnapshot& engine = result.engine;
    result.port = run.Surface().Port();
    result.model = run.Surface().Model();
    result.before = FirmwareText(engine.loggerVersion);
    if (engine.outcome == ECommandOutcome::Updated)
        result.after = FirmwareText(engine.imageVersion);
    result.result = OutcomeText(engine.outcome);
    result.seconds = run.Seconds();
    result.ok = Succeeded(engine.outcome, download);
    result.lastStatus = run.Surface().LastStatus();
    return result;
}

QJsonValue FailureOrNull(ECommandOutcome outcome)
{
    const QString failure = FailureText(outcome);
    return failure.isEmpty() ? QJsonValue() : QJsonValue(failure);
}

QJsonObject ResultEvent(CLoggerRun& run, const SRunResult& result, bool download)
{
    QJsonObject fields{
        {QStringLiteral("command"), download ? QStringLiteral("download") : QStringLiteral("detect")},
        {QStringLiteral("outcome"), result.result},
        {QStringLiteral("failure"), FailureOrNull(result.engine.outcome)},
        {QStringLiteral("ok"), result.ok},
        {QStringLiteral("firmware_before"), result.before.isEmpty() ? QJsonValue() : QJsonValue(result.before)},
        {QStringLiteral("firmware_after"), result.after.isEmpty() ? QJsonValue() : QJsonValue(result.after)},
        {QStringLiteral("bytes_sent"), result.engine.bytesSent},
        {QStringLiteral("frames_acked"), result.engine.framesAcked},
        {QStringLiteral("seconds"), qRound(result.seconds * 10.0) / 10.0},
        {QStringLiteral("status"), result.lastStatus},
    };
    if (InterruptRequested())
        fields.insert(QStringLiteral("left_in"), StoppedText(result.engine));
    if (!run.FailureDetail().isEmpty())
        fields.insert(QStringLiteral("detail"), run.FailureDetail().join(QLatin1Char('\n')));
    return run.Surface().MakeEvent(QStringLiteral("result"), fields);
}

QString SummaryTable(const std::vector<SRunResult>& results)
{
    const QStringList header{QStringLiteral("Port"), QStringLiteral("Model"), QStringLiteral("Before"),
                             QStringLiteral("After"), QStringLiteral("Result"), QStringLiteral("Seconds")};
    std::vector<QStringList> rows{header};
    for (const SRunResult& r : results) {
        QString outcome = r.result;
        if (IsFailure(r.engine.outcome) && !r.lastStatus.isEmpty())
            outcome += QStringLiteral(": ") + QString(r.lastStatus).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                                                   .replace(QLatin1Char('\n'), QLatin1Char(' '));
        const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
        rows.push_back({orDash(r.port), orDash(r.model), orDash(r.before), orDash(r.after), outcome,
                        QString::number(r.seconds, 'f', 1)});
    }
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
    return table;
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
        QEventLoop loop;
        size_t pending = m_runs.size();
        ConnectStopSignals(&loop, [this, download] {
            if (StopSignalCount() > 1)
                EndAtOnce(download); // the user will not wait for the safe points
            for (auto& run : m_runs)
                run->Host().RequestStop();
        });
        for (auto& run : m_runs)
            run->Begin(download, [&pending, &loop] {
                if (--pending == 0)
                    loop.quit();
            });
        if (pending > 0)
            loop.exec();
        m_output.EndProgress();
    }

    std::vector<SRunResult> Results(bool download)
    {
        std::vector<SRunResult> results;
        for (auto& run : m_runs) {
            run->Surface().EndProgress();
            results.push_back(ResultOf(*run, download));
        }
        return results;
    }

    // The result events, or the summary table; the exit code.
    int Finish(bool download, bool table)
    {
        const std::vector<SRunResult> results = Results(download);
        bool allOk = !results.empty();
        for (size_t i = 0; i < results.size(); ++i) {
            allOk = allOk && results[i].ok;
            if (m_output.Json())
                m_output.Event(ResultEvent(*m_runs[i], results[i], download));
        }
        if (table && !m_output.Json())
            m_output.Line(SummaryTable(results).chopped(1));
        if (InterruptRequested()) {
            StopFinished();
            return ExitCodeForSignal(FirstStopSignal());
        }
        return allOk ? kExitSuccess : kExitFailure;
    }

private:
    [[noreturn]] void EndAtOnce(bool download)
    {
        // The engines may be in the middle of a read or a pause; the kernel closes the ports
        // and drops their locks when the process ends.
        Finish(download, true);
        std::fflush(nullptr);
        std::_Exit(ExitCodeForSignal(FirstStopSignal()));
    }

    SCliIo m_io;
    CFleetOutput m_output;
    std::vector<std::unique_ptr<CLoggerRun>> m_runs;
};

void PrintError(const SCliIo& io, const QString& text)
{
    WriteText(io.err, QStringLiteral("tarnwick-cli: %1\n").arg(text));
}

} // namespace

QList<SFleetTarget> FleetTargets(const QList<SSerInfo>& ports, const QList<int>& usbChoice,
                                 const QList<int>& rs232Ports)
{
    QList<SFleetTarget> targets;
    QList<int> found;
    for (const SSerInfo& port : ports) {
        int type = 0;
        QString model;
        const int number = FindLoggerUsbPortIn({port}, type, model);
        if (number < 1 || QStringLiteral("COM%1").arg(number) != port.strPort)
            continue;
        if (rs232Ports.contains(number) || (!usbChoice.isEmpty() && !usbChoice.contains(number)))
            continue;
        targets.append({number, true, model});
        found.append(number);
    }
    for (const int chosen : usbChoice)
        if (!found.contains(chosen) && !rs232Ports.contains(chosen))
            targets.append({chosen, true, QString()});
    for (const int port : rs232Ports)
        targets.append({port, false, QString()});
    return targets;
}

QString StoppedText(const SEngineSnapshot& engine)
{
    if (engine.outcome == ECommandOutcome::Updated)
        return QStringLiteral("Stopped after the update had completed; the port is closed.");
    if (!engine.loggerChanged)
        return QStringLiteral("Stopped before anything was sent that changes the logger: the "
                              "logger is unchanged, and the port is closed.");
    return QStringLiteral("Stopped between two frames after %1 of %2 bytes; the port is closed.\n"
                          "The logger is left in its bootloader with a partial image: run "
                          "download again to complete the update.")
        .arg(engine.bytesSent)
        .arg(engine.imageSize);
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
    ExchangeSettings(stored, 1);
    ApplyStartDefaults(stored);
    CFleet fleet(io, options.json);
    for (const SFleetTarget& target : targets) {
        SAppSettings settings = stored;
        settings.m_bUseUSBPort = target.usb ? 1 : 0;
        if (!target.usb)
            settings.m_nPortNum = target.comNumber;
        fleet.Runs().push_back(std::make_unique<CLoggerRun>(
            fleet.Output(), io, options.answers, settings, target.usb ? target.comNumber : 0,
            target.model));
        QString error;
        int exitCode = kExitFailure;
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
    ExchangeSettings(settings, 1);
    ApplyStartDefaults(settings);
    if (options.useUsb) {
        settings.m_bUseUSBPort = *options.useUsb ? 1 : 0;
        if (!*options.useUsb)
            settings.m_nPortNum = options.rs232Port;
    }
    CFleet fleet(io, true);
    fleet.Runs().push_back(
        std::make_unique<CLoggerRun>(fleet.Output(), io, options.answers, settings, 0, QString()));
    QString error;
    int exitCode = kExitFailure;
    if (!fleet.Runs().back()->Start(options.traceFile, error, exitCode)) {
        PrintError(io, error);
        return exitCode;
    }
    fleet.Run(download);
    return fleet.Finish(download, false);
}
