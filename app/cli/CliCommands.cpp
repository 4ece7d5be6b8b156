#include "app/cli/CliCommands.h"

#include "settings/Settings.h"
#include "app/cli/CliOptions.h"
#include "app/cli/EndLines.h"
#include "app/cli/FailureDetail.h"
#include "app/cli/FleetCommand.h"
#include "app/cli/LoggerChoice.h"
#include "app/cli/HistoryCommand.h"
#include "app/cli/StopSignals.h"
#include "app/cli/SystemIo.h"
#include "app/host/EngineHost.h"
#include "app/cli/SerialTrace.h"
#include "app/cli/TerminalSurface.h"
#include "app/cli/VersionsCommand.h"
#include "catalogue/ModelTable.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PrintableText.h"
#include "platform/SerialDevice.h"
#include "update/UpdateEngine.h"

#include <QEventLoop>
#include <QJsonObject>

#include <cstdlib>
#include <memory>

namespace {

// Whatever a text carries from outside (a name, a path, an argument) never steers the terminal.
void Print(FILE* stream, const QString& text)
{
    WriteText(stream, PrintableLines(text));
}

// A field of a tab-separated line: names from devices and files may hold anything.
QString TabField(const QString& text)
{
    const QString field = PrintableText(text);
    return field.isEmpty() ? QStringLiteral("-") : field;
}

void PrintEvent(const SCliIo& io, const QJsonObject& event)
{
    Print(io.out, PrintableJsonLine(event) + QLatin1Char('\n'));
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

// The logger work of Detect and Download, as the window sets it up: one engine on a thread of
// its own, so that this thread keeps watching the stop signals while the engine waits.
class CLoggerSession {
public:
    CLoggerSession(const SCliOptions& options, const SCliIo& io, const SAppSettings& settings,
                   const SLoggerChoice& logger)
        : m_out(io.out),
          m_settings(settings),
          m_surface({io.out, io.in, io.outIsTerminal, io.inIsTerminal, io.colour}, options.answers),
          m_trace(SystemClock())
    {
        m_surface.portInEdit = m_settings.m_nPortNum;
        if (logger.comNumber > 0)
            m_surface.SetPortLabel(QStringLiteral("COM%1").arg(logger.comNumber));
        m_ports.PinToPort(logger.UsbPin());
        m_traceFile = options.traceFile;
        m_download.verify = options.verify;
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
        m_host->SetDownloadOptions(m_download);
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
        const CWorkBeforeEndingAtOnce recordFirst([&host] { host.WriteServiceRecordNow(); });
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

    // Lines of the program's own after the command's end; nothing for an empty text.
    void PrintLines(const QString& text)
    {
        if (!text.isEmpty())
            m_surface.PrintLine(text);
    }

    // One line of the program's own after the engine's, named with the port like them.
    void PrintLine(const QString& text) { m_surface.PrintLine(text); }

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
        DoWorkBeforeEndingAtOnce();
        WriteStraightToOutput(m_out, QLatin1Char('\n') + m_surface.Labelled(StoppedText(engine)) +
                                         QLatin1Char('\n'));
        std::_Exit(ExitCodeForSignal(FirstStopSignal()));
    }

    FILE* m_out;
    SAppSettings m_settings;
    CEnumSerialPorts m_ports;
    CTerminalSurface m_surface;
    CSerialTrace m_trace;
    QString m_traceFile;
    SDownloadOptions m_download;
    std::unique_ptr<CEngineHost> m_host;
};

int RunLoggerCommand(const SCliOptions& options, const SCliIo& io, bool download)
{
    InstallStopSignals();
    SAppSettings settings;
    const SLoggerChoice logger = ChooseSingleLogger(options, settings);
    if (!logger.refusal.isEmpty()) {
        Print(io.err, QStringLiteral("tarnwick-cli: %1\n").arg(logger.refusal));
        return kExitUsage;
    }
    CLoggerSession session(options, io, settings, logger);
    QString error;
    if (const int exitCode = session.Start(error); exitCode != kExitSuccess) {
        Print(io.err, QStringLiteral("tarnwick-cli: %1\n").arg(error));
        return exitCode;
    }
    const SEngineSnapshot engine = session.Run(download);
    const bool stopped = InterruptRequested();
    session.PrintFailureDetail(engine);
    if (!download)
        session.PrintLines(UnitLines(engine));
    session.PrintLines(ClosingLines(engine, download, stopped));
    if (stopped) {
        StopFinished();
        return ExitCodeForSignal(FirstStopSignal());
    }
    return ExitCodeForOutcome(engine, download);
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
