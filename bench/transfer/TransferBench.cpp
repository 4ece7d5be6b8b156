// tarnwick-transfer-bench: one whole USB transfer of the largest carried image through the
// update engine, over a pseudo-terminal, against the simulator paced at a real line rate.
// Reports the transfer time against the two limits a transfer can meet: one frame per 10 ms
// tick, and the bytes at the line rate. Usage: tarnwick-transfer-bench [--model NAME]
// [--pace BAUD] [--port N].

#include "BenchSurface.h"
#include "TimedSerialDevice.h"
#include "TransferMeter.h"

#include "app/AppSettings.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "update/UpdateEngine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTransferTickMs = 10;     // timer 1 of the window
constexpr int kSimStartLimitMs = 10000;
constexpr int kSimStopLimitMs = 10000;
constexpr int kTransferLimitMs = 120000; // a hung transfer is stopped here
constexpr double kBitsPerByte = 10.0;    // start bit, 8 data bits, stop bit
constexpr double kTickFloorAim = 1.05;   // within 5 % of one frame per tick
constexpr uint32_t kNewFirmwareStartMs = 1000; // the logger restarts after its last frame

// The simulator as a child process, with its own port directory.
class CSimChild {
public:
    bool Start(const QStringList& arguments, const QString& configHome, QString& error)
    {
        m_reportPath = QDir(configHome).filePath(QStringLiteral("sim-report.txt"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(SIM_PROGRAM_PATH),
                        arguments + QStringList{QStringLiteral("--quiet"),
                                                QStringLiteral("--report"), m_reportPath});
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kSimStartLimitMs)) {
                error = QStringLiteral("the simulator did not come up (%1)").arg(m_process.errorString());
                return false;
            }
        }
        m_readyLine = QString::fromLocal8Bit(m_process.readLine().trimmed());
        return true;
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kSimStopLimitMs))
            m_process.kill();
        m_process.waitForFinished(kSimStopLimitMs);
    }
    ~CSimChild() { Stop(); }

    QString ReadyLine() const { return m_readyLine; }
    QMap<QByteArray, QByteArray> Report() const
    {
        QMap<QByteArray, QByteArray> values;
        QFile file(m_reportPath);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (const qsizetype equals = line.indexOf('='); equals > 0)
                    values.insert(line.left(equals), line.mid(equals + 1));
        return values;
    }

private:
    QProcess m_process;
    QString m_reportPath;
    QString m_readyLine;
};

// Timer 1 as the window runs it: a QTimer of 10 ms in the event loop, one TransferTick per
// timeout, until the transfer is no longer armed.
bool RunTicks(CUpdateEngine& engine, CTransferMeter& meter)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTransferTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        meter.TickBegins();
        engine.TransferTick();
        meter.TickEnds();
        if (engine.m_nTransferState == kTransferIdle)
            loop.quit();
    });
    bool overran = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        overran = true;
        loop.quit();
    });
    meter.Start();
    tick.start();
    limit.start(kTransferLimitMs);
    loop.exec();
    meter.Stop();
    if (overran)
        engine.StopTransfer();
    return !overran;
}

void PrintFigures(const CUpdateEngine& engine, const CTransferMeter& meter,
                  const SLineTimes& line, int paceBaud)
{
    const int frames = engine.m_nFramesAcked;
    const int bytes = engine.m_nBytesSent;
    const double seconds = meter.WallSeconds();
    const double tickFloor = frames * kTransferTickMs / 1000.0;
    const double lineLimit = bytes * kBitsPerByte / paceBaud;
    const double cpuPercent = seconds > 0 ? meter.CpuSeconds() / seconds * 100.0 : 0.0;
    std::printf("image            %s, %d bytes in %d frames (USB)\n",
                qPrintable(engine.m_strModelName), bytes, frames);
    std::printf("transfer time    %.3f s (from the first possible tick to the end report)\n", seconds);
    std::printf("tick floor       %.3f s (%d frames x %d ms): ratio %.3f (%s)\n", tickFloor,
                frames, kTransferTickMs, tickFloor > 0 ? seconds / tickFloor : 0.0,
                tickFloor > 0 && seconds <= tickFloor * kTickFloorAim ? "within 5 %"
                                                                      : "more than 5 % over");
    std::printf("line-rate limit  %.3f s (%d bytes x 10 bits / %d baud): ratio %.3f\n", lineLimit,
                bytes, paceBaud, lineLimit > 0 ? seconds / lineLimit : 0.0);
    std::printf("CPU time         %.3f s user+system: %.2f %% of one core\n", meter.CpuSeconds(),
                cpuPercent);
    std::printf("ticks            %d, busy %.2f ms on average, longest %.2f ms; "
                "%d started more than 11 ms after the one before (longest gap %.2f ms)\n",
                meter.Ticks(), meter.MeanTickMs(), meter.LongestTickMs(), meter.LateStarts(),
                meter.LongestGapMs());
    const int ticks = std::max(1, meter.Ticks());
    const double writeMs = double(line.writeNs) / 1e6 / ticks;
    const double emptyMs = double(line.emptyReadNs) / 1e6 / ticks;
    const double answerMs = double(line.answerReadNs) / 1e6 / ticks;
    std::printf("per tick         %.2f ms writing the frame, %.2f ms in %.2f empty reads "
                "(emptying the input), %.2f ms in %.2f reads that got a byte (the answer), "
                "%.2f ms else\n",
                writeMs, emptyMs, double(line.emptyReads) / ticks, answerMs,
                double(line.answerReads) / ticks, meter.MeanTickMs() - writeMs - emptyMs - answerMs);
    std::printf("longest          write %.2f ms, empty read %.2f ms, answer read %.2f ms\n",
                double(line.longestWriteNs) / 1e6, double(line.longestEmptyReadNs) / 1e6,
                double(line.longestAnswerReadNs) / 1e6);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times one USB firmware transfer through the update engine against the logger "
        "simulator, paced at a line rate."));
    parser.addHelpOption();
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("Logger model (VK3800)."),
                                   QStringLiteral("name"), QStringLiteral("VK3800"));
    const QCommandLineOption pace(QStringLiteral("pace"), QStringLiteral("Line rate (921600)."),
                                  QStringLiteral("baud"), QStringLiteral("921600"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("COM number (231)."),
                                  QStringLiteral("n"), QStringLiteral("231"));
    parser.addOptions({model, pace, port});
    parser.process(app);
    bool paceOk = false;
    const int paceBaud = parser.value(pace).toInt(&paceOk);
    if (!paceOk || paceBaud <= 0) {
        std::fprintf(stderr, "tarnwick-transfer-bench: bad line rate %s\n", qPrintable(parser.value(pace)));
        return 2;
    }

    // The updater and the simulator share one private port directory.
    QTemporaryDir configHome;
    if (!configHome.isValid()) {
        std::fprintf(stderr, "tarnwick-transfer-bench: no temporary directory\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    CSimChild sim;
    QString error;
    if (!sim.Start({QStringLiteral("--model"), parser.value(model), QStringLiteral("--pace"),
                    QString::number(paceBaud), QStringLiteral("--port"), parser.value(port)},
                   configHome.path(), error)) {
        std::fprintf(stderr, "tarnwick-transfer-bench: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("simulator        %s, paced at %d baud\n", qPrintable(sim.ReadyLine()), paceBaud);
    std::fflush(stdout);

    CBenchSurface surface;
    SAppSettings settings;
    settings.m_bUseUSBPort = 1;
    CEnumSerialPorts ports;
    SLineTimes lineTimes;
    CUpdateEngine engine(surface, SystemClock(), settings,
                         TimedSerialDeviceFactory(PosixSerialDeviceFactory(), lineTimes), ports);
    if (!engine.AllocateImageBuffer()) {
        std::fprintf(stderr, "tarnwick-transfer-bench: no image buffer\n");
        return 1;
    }

    // Detection, the fixed pause and the bootloader entry are not part of the figure.
    engine.OnDownload();
    if (engine.m_nTransferState != kTransferArmed) {
        std::fprintf(stderr, "tarnwick-transfer-bench: no transfer started: %s\n",
                     qPrintable(surface.statusText));
        return 1;
    }
    CTransferMeter meter;
    lineTimes = SLineTimes{};
    const bool finished = RunTicks(engine, meter);
    engine.ReleaseImageBuffer();
    SystemClock().Sleep(kNewFirmwareStartMs);
    sim.Stop();

    PrintFigures(engine, meter, lineTimes, paceBaud);
    const auto report = sim.Report();
    std::printf("simulator report %s frames matching, %s mismatched, image complete: %s, "
                "firmware %s\n",
                report.value("frames_matching", "?").constData(),
                report.value("frames_mismatched", "?").constData(),
                report.value("image_complete", "?").constData(),
                report.value("firmware", "?").constData());
    std::printf("end report       %s\n", qPrintable(surface.statusText));

    const bool success = finished && surface.statusBack == kLightGreen &&
                         report.value("image_complete") == "yes" &&
                         report.value("frames_mismatched") == "0";
    return success ? 0 : 1;
}
