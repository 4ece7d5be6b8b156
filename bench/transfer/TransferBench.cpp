// tarnwick-transfer-bench: one whole USB transfer of the largest carried image through the
// update engine, over a pseudo-terminal, against the simulator paced at a real line rate.
// Reports the transfer time against the two limits a transfer can meet: one frame per 10 ms
// tick, and the bytes at the line rate. Usage: tarnwick-transfer-bench [--model NAME]
// [--pace BAUD] [--port N].

#include "BenchSurface.h"
#include "TimedSerialDevice.h"
#include "TransferMeter.h"

#include "LoggerSimProcess.h"
#include "RealTimeDownload.h"

#include "settings/AppSettings.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "update/TransferPump.h"
#include "update/UpdateEngine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTransferLimitMs = 120000; // a hung transfer is stopped here
constexpr double kBitsPerByte = 10.0;    // start bit, 8 data bits, stop bit
constexpr double kTickFloorAim = 1.05;   // within 5 % of one frame per tick
constexpr uint32_t kNewFirmwareStartMs = 1000; // the logger restarts after its last frame

// Timer 1 as the window runs it, with the meter around every tick.
bool RunTicks(CUpdateEngine& engine, CTransferMeter& meter)
{
    // The meter starts only after detection and bootloader entry, so wall and CPU time cover the
    // transfer ticks alone.
    meter.Start();
    // The transfer runs under the kTransferLimitMs limit. The two callbacks wrap each tick, so the
    // meter sees the tick's busy time and the gap since the tick before.
    const bool finished = RunTransferInRealTime(
        engine, kTransferLimitMs, [&] { meter.TickBegins(); }, [&] { meter.TickEnds(); });
    meter.Stop();
    return finished;
}

void PrintFigures(const CUpdateEngine& engine, const CTransferMeter& meter,
                  const SLineTimes& line, int paceBaud)
{
    // Frames and bytes come from the engine's snapshot after the run, so both limits reflect what
    // was actually acknowledged and sent.
    const int frames = engine.Snapshot().framesAcked;
    const int bytes = engine.Snapshot().bytesSent;
    const double seconds = meter.WallSeconds();
    // For example, 3000 frames at a 10 ms tick give a floor of 30.000 s.
    const double tickFloor = frames * kTransferTickMs / 1000.0;
    // For example, 921600 bytes at 10 bits each over 921600 baud give 10.000 s.
    const double lineLimit = bytes * kBitsPerByte / paceBaud;
    // The guard against zero wall time makes a run that never started print 0 instead of dividing
    // by zero.
    const double cpuPercent = seconds > 0 ? meter.CpuSeconds() / seconds * 100.0 : 0.0;
    std::printf("image            %s, %d bytes in %d frames (USB)\n",
                qPrintable(engine.Snapshot().modelName), bytes, frames);
    std::printf("transfer time    %.3f s (from the first possible tick to the end report)\n", seconds);
    std::printf("tick floor       %.3f s (%d frames x %u ms): ratio %.3f (%s)\n", tickFloor,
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
    // The count is at least 1, so the per-tick averages stay defined when no tick ran.
    const int ticks = std::max(1, meter.Ticks());
    const double writeMs = double(line.writeNs) / 1e6 / ticks;
    const double emptyMs = double(line.emptyReadNs) / 1e6 / ticks;
    const double answerMs = double(line.answerReadNs) / 1e6 / ticks;
    // The last figure is the mean busy time left after writes and reads. For example, 1.20 ms busy
    // with 0.30 writing, 0.10 in empty reads and 0.60 in answer reads leaves 0.20 ms.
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
    // A non-number or a rate of zero or below is rejected here, because the line-rate limit
    // divides by it.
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
    // This changes only this process's environment. The simulator is given the same path through
    // its arguments.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    CLoggerSimProcess sim;
    QString error;
    if (!sim.Start({QStringLiteral("--model"), parser.value(model), QStringLiteral("--pace"),
                    QString::number(paceBaud), QStringLiteral("--port"), parser.value(port), QStringLiteral("--quiet")},
                   configHome.path(), configHome.path(), error)) {
        std::fprintf(stderr, "tarnwick-transfer-bench: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("simulator        COM%d %s, paced at %d baud\n", sim.ComNumber(), qPrintable(sim.DevicePath()),
                paceBaud);
    // Flushed so the simulator line shows at once, even when output is piped, before the
    // transfer's long silence.
    std::fflush(stdout);

    CBenchSurface surface;
    SAppSettings settings;
    // Only the USB path is timed, which matches the USB figures printed later.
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
    if (engine.Snapshot().transferState != kTransferArmed) {
        std::fprintf(stderr, "tarnwick-transfer-bench: no transfer started: %s\n",
                     qPrintable(surface.statusText));
        return 1;
    }
    CTransferMeter meter;
    // Reset so the reads and writes made during detection and bootloader entry do not count in the
    // per-tick figures.
    lineTimes = SLineTimes{};
    const bool finished = RunTicks(engine, meter);
    engine.ReleaseImageBuffer();
    // The simulator is stopped only after the restart time has passed, so its report is taken
    // after the logger's restart.
    SystemClock().Sleep(kNewFirmwareStartMs);
    sim.Stop();

    PrintFigures(engine, meter, lineTimes, paceBaud);
    const auto report = sim.ReadReport();
    std::printf("simulator report %s frames matching, %s mismatched, image complete: %s, "
                "firmware %s\n",
                report.value("frames_matching", "?").constData(),
                report.value("frames_mismatched", "?").constData(),
                report.value("image_complete", "?").constData(),
                report.value("firmware", "?").constData());
    std::printf("end report       %s\n", qPrintable(surface.statusText));

    // Success needs the ticks to end within the limit, the engine to report Success, and the
    // simulator to see the whole image with no mismatched frame. The timing ratios never change
    // the exit code.
    const bool success = finished && surface.statusKind == EStatusKind::Success &&
                         report.value("image_complete") == "yes" &&
                         report.value("frames_mismatched") == "0";
    return success ? 0 : 1;
}
