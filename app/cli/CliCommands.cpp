#include "app/cli/CliCommands.h"

#include "app/Settings.h"
#include "app/cli/CliOptions.h"
#include "app/cli/Interrupt.h"
#include "app/cli/SerialTrace.h"
#include "app/cli/TerminalSurface.h"
#include "catalogue/ModelTable.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "update/UpdateEngine.h"
#include "webcheck/OnlineResults.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

// Timer 1 of the window: one transfer tick at most this often.
constexpr int kTransferTickMs = 10;
// Results of the online check that come later than this after its start are not shown.
constexpr int kOnlineTakeOverMs = 7000;

void Print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// A field of a tab-separated line: names from devices and files may hold anything.
QString TabField(QString text)
{
    for (QChar& ch : text)
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char(' ');
    return text.isEmpty() ? QStringLiteral("-") : text;
}

int RunPorts(const SCliIo& io)
{
    QList<SSerInfo> ports;
    CEnumSerialPorts().EnumeratePorts(ports);
    for (const SSerInfo& port : ports) {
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

int RunVersions(const SCliIo& io)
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
            if (outcome.newer[row][column])
                line += QStringLiteral(" *");
            Print(io.out, line + QLatin1Char('\n'));
        }
    }
    if (outcome.showNotice) {
        Print(io.out, QStringLiteral("New version available\n"));
        if (outcome.anyNewer)
            Print(io.out, QStringLiteral("Update available for highlighted loggers\n"));
        Print(io.out, NewUpdaterStatusText() + QLatin1Char('\n'));
    }
    if (outcome.unableToContact)
        Print(io.out, UnableToContactStatusText() + QLatin1Char('\n'));
    return kExitSuccess;
}

// The logger work of Detect and Download, as the window sets it up.
class CLoggerSession {
public:
    CLoggerSession(const SCliOptions& options, const SCliIo& io)
        : m_surface({io.out, io.in, io.outIsTerminal, io.inIsTerminal}, options.answers),
          m_trace(SystemClock())
    {
        ExchangeSettings(m_settings, 1);
        if (options.useUsb) {
            m_settings.m_bUseUSBPort = *options.useUsb ? 1 : 0;
            if (!*options.useUsb)
                m_settings.m_nPortNum = options.rs232Port;
        }
        // The port edit matters in RS232 mode only; in USB mode a stored 0 must not be reported.
        const bool portValid = m_settings.m_nPortNum >= kLowestPortNumber &&
                               m_settings.m_nPortNum <= kHighestPortNumber;
        m_surface.portInEdit =
            m_settings.m_bUseUSBPort && !portValid ? kLowestPortNumber : m_settings.m_nPortNum;
        m_traceFile = options.traceFile;
    }

    // kExitSuccess, or the exit code of the failure described in `error`.
    int Start(QString& error)
    {
        SerialDeviceFactory factory = PosixSerialDeviceFactory();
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
        m_engine = std::make_unique<CUpdateEngine>(m_surface, SystemClock(), m_settings,
                                                   std::move(factory), m_ports);
        CUpdateEngine& engine = *m_engine;
        m_surface.transferFigures = [&engine] {
            STransferFigures figures;
            figures.active = engine.m_nTransferState != kTransferIdle;
            figures.bytesSent = engine.m_nBytesSent;
            figures.imageSize = engine.m_nImageSize;
            figures.elapsedMs = SystemClock().GetTickCount() - engine.m_dwTransferStart;
            return figures;
        };
        if (!engine.AllocateImageBuffer()) {
            error = QStringLiteral("no memory for the firmware image");
            return kExitFailure;
        }
        return kExitSuccess;
    }

    CUpdateEngine& Engine() { return *m_engine; }
    CTerminalSurface& Surface() { return m_surface; }

private:
    SAppSettings m_settings;
    CEnumSerialPorts m_ports;
    CTerminalSurface m_surface;
    CSerialTrace m_trace;
    QString m_traceFile;
    std::unique_ptr<CUpdateEngine> m_engine;
};

int RunDetect(const SCliOptions& options, const SCliIo& io)
{
    CLoggerSession session(options, io);
    QString error;
    if (const int exitCode = session.Start(error); exitCode != kExitSuccess) {
        Print(io.err, QStringLiteral("tarnwick-cli: %1\n").arg(error));
        return exitCode;
    }
    session.Engine().OnDetect();
    return DetectReadVersion(session.Surface().LastStatus()) ? kExitSuccess : kExitFailure;
}

// Timer 1: ticks until the transfer has ended, or stops it between two frames on Ctrl-C.
// Returns true when it was stopped.
bool RunTransfer(CUpdateEngine& engine)
{
    QEventLoop loop;
    QTimer timer;
    bool stopped = false;
    timer.setInterval(kTransferTickMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (InterruptRequested()) {
            engine.StopTransfer();
            stopped = true;
        } else {
            engine.TransferTick();
        }
        if (engine.m_nTransferState == kTransferIdle)
            loop.quit();
    });
    timer.start();
    loop.exec();
    return stopped;
}

int RunDownload(const SCliOptions& options, const SCliIo& io)
{
    CLoggerSession session(options, io);
    QString error;
    if (const int exitCode = session.Start(error); exitCode != kExitSuccess) {
        Print(io.err, QStringLiteral("tarnwick-cli: %1\n").arg(error));
        return exitCode;
    }
    CUpdateEngine& engine = session.Engine();
    CTerminalSurface& surface = session.Surface();
    InstallInterruptHandler();

    engine.OnDownload();
    if (engine.m_nTransferState == kTransferArmed && RunTransfer(engine)) {
        surface.PrintLine(
            QStringLiteral("Stopped between two frames after %1 of %2 bytes; the port is closed.\n"
                           "The logger is left in its bootloader with a partial image: run "
                           "download again to complete the update.")
                .arg(engine.m_nBytesSent)
                .arg(engine.m_nImageSize));
        return kExitInterrupted;
    }
    if (InterruptRequested()) {
        surface.PrintLine(QStringLiteral("Stopped before the transfer began: no firmware was sent "
                                         "to the logger."));
        return kExitInterrupted;
    }
    return DownloadSucceeded(surface.LastInformation()) ? kExitSuccess : kExitFailure;
}

} // namespace

bool DetectReadVersion(const QString& finalStatus)
{
    // The three comparison texts are the only ends of Detect that come after a version was read.
    static const char* const kComparisonStarts[] = {
        "Current firmware ", "Newer firmware ", "Outdated firmware "};
    for (const char* start : kComparisonStarts)
        if (finalStatus.startsWith(QLatin1String(start)))
            return true;
    return false;
}

bool DownloadSucceeded(const QString& informationText)
{
    return informationText.startsWith(QLatin1String("Logger firmware updated to version "));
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
        return RunPorts(io);
    case ECliCommand::Detect:
        return RunDetect(options, io);
    case ECliCommand::Download:
        return RunDownload(options, io);
    case ECliCommand::Versions:
        return RunVersions(io);
    case ECliCommand::None:
        break;
    }
    Print(io.err, CliHelpText(ECliCommand::None));
    return kExitUsage;
}
