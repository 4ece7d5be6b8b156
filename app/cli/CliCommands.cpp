#include "app/cli/CliCommands.h"

#include "settings/Settings.h"
#include "app/cli/CliOptions.h"
#include "app/cli/FailureDetail.h"
#include "app/cli/FleetCommand.h"
#include "app/cli/StopSignals.h"
#include "app/cli/SystemIo.h"
#include "app/host/EngineHost.h"
#include "app/cli/SerialTrace.h"
#include "app/cli/TerminalSurface.h"
#include "catalogue/ModelTable.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/RegularFile.h"
#include "platform/StatePaths.h"
#include "update/ServiceRecord.h"
#include "update/UpdateEngine.h"
#include "webcheck/OnlineResults.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

// The service record is read whole; a bench's years of downloads stay far below this.
constexpr qint64 kServiceRecordReadLimitBytes = 64 * 1024 * 1024;

void Print(FILE* stream, const QString& text)
{
    WriteText(stream, text);
}

// A field of a tab-separated line: names from devices and files may hold anything.
QString TabField(QString text)
{
    for (QChar& ch : text)
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char(' ');
    return text.isEmpty() ? QStringLiteral("-") : text;
}

void PrintEvent(const SCliIo& io, const QJsonObject& event)
{
    Print(io.out, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)) +
                      QLatin1Char('\n'));
}

int RunPorts(const SCliOptions& options, const SCliIo& io)
{
    QList<SSerInfo> ports;
    CEnumSerialPorts().EnumeratePorts(ports);
    for (const SSerInfo& port : ports) {
        if (options.json) {
            PrintEvent(io, {{QStringLiteral("event"), QStringLiteral("port")},
                            {QStringLiteral("port"), port.strPort},
                            {QStringLiteral("device"), port.strDevicePath},
                            {QStringLiteral("name"), port.strFriendly},
                            {QStringLiteral("usb"), port.bUsb != 0},
                            {QStringLiteral("access"), port.bNoAccess == 0},
                            {QStringLiteral("problem"), port.strProblem.isEmpty()
                                                            ? QJsonValue() : QJsonValue(port.strProblem)}});
            continue;
        }
        // What is wrong with an entry goes with its name, so the four columns stay as they are.
        const QString name = port.strProblem.isEmpty()
            ? port.strFriendly
            : port.strFriendly + QStringLiteral(" [") + port.strProblem + QLatin1Char(']');
        Print(io.out, QStringList{TabField(port.strPort), TabField(port.strDevicePath),
                                  TabField(name),
                                  port.bUsb ? QStringLiteral("usb") : QStringLiteral("-")}
                              .join(QLatin1Char('\t')) +
                          QLatin1Char('\n'));
    }
    return kExitSuccess;
}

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
    const SOnlineOutcome outcome = TakeOverOnlineResults(thread.Results(), state, settings);

    for (int row = 0; row < kListRows; ++row) {
        for (int column = 0; column < kListColumns; ++column) {
            if (!ModelInListCell(row, column))
                continue;
            QString line = outcome.labels[row][column];
            if (options.json) {
                PrintEvent(io, {{QStringLiteral("event"), QStringLiteral("version")},
                                {QStringLiteral("text"), line},
                                {QStringLiteral("newer"), outcome.newer[row][column]}});
                continue;
            }
            if (outcome.newer[row][column])
                line += QStringLiteral(" *");
            Print(io.out, line + QLatin1Char('\n'));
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
            PrintEvent(io, {{QStringLiteral("event"), QStringLiteral("notice")},
                            {QStringLiteral("text"), notice}});
        else
            Print(io.out, notice + QLatin1Char('\n'));
    }
    return kExitSuccess;
}

// The service record as a table, or its lines as stored.
int RunHistory(const SCliOptions& options, const SCliIo& io)
{
    const SFileRead read = ReadRegularFile(ServiceRecordPath(), kServiceRecordReadLimitBytes);
    if (read.status == EFileRead::Missing) {
        if (!options.json)
            Print(io.out, QStringLiteral("No downloads recorded yet.\n"));
        return kExitSuccess;
    }
    if (read.status != EFileRead::Read) {
        Print(io.err, QStringLiteral("tarnwick-cli: cannot read the service record %1: %2\n")
                          .arg(ServiceRecordPath(), read.reason));
        return kExitFailure;
    }
    QList<QByteArray> lines = read.bytes.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.trimmed().isEmpty(); });
    if (options.json) {
        for (const QByteArray& line : lines)
            Print(io.out, QString::fromUtf8(line.trimmed()) + QLatin1Char('\n'));
        return kExitSuccess;
    }
    Print(io.out, ServiceRecordTable(lines));
    return kExitSuccess;
}

// The logger work of Detect and Download, as the window sets it up: one engine on a thread of
// its own, so that this thread keeps watching the stop signals while the engine waits.
class CLoggerSession {
public:
    CLoggerSession(const SCliOptions& options, const SCliIo& io)
        : m_out(io.out),
          m_surface({io.out, io.in, io.outIsTerminal, io.inIsTerminal, io.colour}, options.answers),
          m_trace(SystemClock())
    {
        ExchangeSettings(m_settings, 1);
        ApplyStartDefaults(m_settings);
        if (options.useUsb) {
            m_settings.m_bUseUSBPort = *options.useUsb ? 1 : 0;
            if (!*options.useUsb)
                m_settings.m_nPortNum = options.rs232Port;
        }
        m_surface.portInEdit = m_settings.m_nPortNum;
        m_traceFile = options.traceFile;
    }

    // kExitSuccess, or the exit code of the failure described in `error`.
    int Start(QString& error)
    {
        SerialDeviceFactory factory = SystemSerialDeviceFactory();
        if (!m_traceFile.isEmpty()) {
            bool refused = false;
            if (!m_trace.Open(m_traceFile, error, &refused)) {
                // Something other than a file to write is a wrong argument, not a failure.
                error = refused ? QStringLiteral("refusing the trace file %1: %2").arg(m_traceFile, error)
                                : QStringLiteral("cannot write the trace file %1: %2").arg(m_traceFile, error);
                return refused ? kExitUsage : kExitFailure;
            }
            factory = TracingDeviceFactory(std::move(factory), m_trace);
        }
        // The terminal has no thread of its own: the engine writes to it directly.
        m_host = std::make_unique<CEngineHost>(m_surface, CEngineHost::ESurfaceCalls::OnEngineThread,
                                               SystemClock(), m_settings, std::move(factory),
                                               m_ports);
        m_host->KeepServiceRecord(QStringLiteral("cli"));
        CEngineHost& host = *m_host;
        m_surface.transferFigures = [&host] {
            const SEngineSnapshot engine = host.Snapshot();
            STransferFigures figures;
            figures.active = engine.transferState != kTransferIdle;
            figures.bytesSent = engine.bytesSent;
            figures.imageSize = engine.imageSize;
            figures.elapsedMs = SystemClock().GetTickCount() - engine.transferStart;
            return figures;
        };
        if (!host.AllocateImageBuffer()) {
            error = QStringLiteral("no memory for the firmware image");
            return kExitFailure;
        }
        return kExitSuccess;
    }

    // Runs Detect or Download to its end, stopping it at its next safe point on a stop signal.
    // Returns the engine's state at the end.
    SEngineSnapshot Run(bool download)
    {
        CEngineHost& host = *m_host;
        QEventLoop loop;
        host.SetIdleHandler([&loop] { loop.quit(); });
        ConnectStopSignals(&loop, [this, &host] {
            if (StopSignalCount() > 1)
                EndAtOnce(host.Snapshot()); // the user will not wait for the safe point
            host.RequestStop();
        });
        host.StartTransferTimer();
        if (InterruptRequested())
            host.RequestStop(); // a signal before the loop watched for it
        if (download)
            host.Download();
        else
            host.Detect();
        if (host.Busy())
            loop.exec();
        host.StopTransferTimer();
        return host.Snapshot();
    }

    // The line that says what the logger was left in after a stop.
    void PrintStopped(const SEngineSnapshot& engine)
    {
        m_surface.PrintLine(StoppedText(engine));
    }

    // Why the logger could not be reached, below the status that says so.
    void PrintFailureDetail(const SEngineSnapshot& engine)
    {
        for (const QString& line : FailureDetailLines(engine, m_ports))
            m_surface.PrintLine(line);
    }

private:
    [[noreturn]] void EndAtOnce(const SEngineSnapshot& engine)
    {
        // The engine may be in the middle of a read or a pause; the kernel closes the port and
        // drops its lock when the process ends. Its thread may also be writing to the terminal
        // right now, so the line goes straight to the descriptor, past the surface and the
        // stream that thread uses, after a line break that ends a progress line left open.
        WriteStraightToOutput(m_out, QLatin1Char('\n') + StoppedText(engine) + QLatin1Char('\n'));
        std::_Exit(ExitCodeForSignal(FirstStopSignal()));
    }

    FILE* m_out;
    SAppSettings m_settings;
    CEnumSerialPorts m_ports;
    CTerminalSurface m_surface;
    CSerialTrace m_trace;
    QString m_traceFile;
    std::unique_ptr<CEngineHost> m_host;
};

int RunLoggerCommand(const SCliOptions& options, const SCliIo& io, bool download)
{
    InstallStopSignals();
    CLoggerSession session(options, io);
    QString error;
    if (const int exitCode = session.Start(error); exitCode != kExitSuccess) {
        Print(io.err, QStringLiteral("tarnwick-cli: %1\n").arg(error));
        return exitCode;
    }
    const SEngineSnapshot engine = session.Run(download);
    if (InterruptRequested()) {
        session.PrintStopped(engine);
        StopFinished();
        return ExitCodeForSignal(FirstStopSignal());
    }
    session.PrintFailureDetail(engine);
    return Succeeded(engine.outcome, download) ? kExitSuccess : kExitFailure;
}

} // namespace

bool StatusColourWanted(bool outIsTerminal)
{
    return outIsTerminal && qEnvironmentVariableIsEmpty("NO_COLOR") && !TerminalKindUnknown() &&
           qgetenv("TERM") != "dumb";
}

int RunCli(const QStringList& arguments, const SCliIo& io)
{
    const SCliParseResult parsed = ParseCliArguments(arguments);
    if (!parsed.ok) {
        Print(io.err, parsed.error + QLatin1Char('\n'));
        return kExitUsage;
    }
    const SCliOptions& options = parsed.options;
    if (options.help) {
        Print(io.out, CliHelpText(options.command));
        return kExitSuccess;
    }
    switch (options.command) {
    case ECliCommand::Ports:
        return RunPorts(options, io);
    case ECliCommand::Detect:
    case ECliCommand::Download: {
        const bool download = options.command == ECliCommand::Download;
        if (options.all)
            return RunFleetCommand(options, io, download);
        if (options.json)
            return RunJsonLoggerCommand(options, io, download);
        return RunLoggerCommand(options, io, download);
    }
    case ECliCommand::Versions:
        return RunVersions(options, io);
    case ECliCommand::History:
        return RunHistory(options, io);
    case ECliCommand::None:
        break;
    }
    Print(io.err, CliHelpText(ECliCommand::None));
    return kExitUsage;
}
