// tarnwick-cli against the logger simulator over real pseudo-terminals, in real time.

#include "settings/AppSettings.h"
#include "settings/Settings.h"
#include "catalogue/FirmwareImage.h"
#include "catalogue/FrameChain.h"
#include "catalogue/ModelTable.h"

#include "CliProcess.h"

#include <QRegularExpression>

#include <csignal>

namespace {

// The VK3550 has a small USB image (63,044 bytes, resource 137) and carries 1.21.
const QString kUsbModel = QStringLiteral("VK3550");
constexpr int kUsbImageId = 137;
const QString kUsbSuccess = QStringLiteral("Logger firmware updated to version 1.21\n");

std::string Show(const SCliRun& run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

// Stores the mode and port as the window would leave them.
void WriteSettings(const CCliHome& home, int bUseUSBPort, int port)
{
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.ConfigHome()));
    SAppSettings settings;
    settings.m_bUseUSBPort = bUseUSBPort;
    settings.m_nPortNum = port;
    ExchangeSettings(settings, 0);
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(CliPorts, ListsTheLoggerPortAmongTheOthersInComOrder)
{
    CCliHome home;
    CSimLogger sim(home, {"--model", kUsbModel, "--port", "210"});
    ASSERT_TRUE(sim.Ready());
    const SCliRun run = RunCli(home, {"ports"});
    ASSERT_EQ(run.exitCode, 0) << Show(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("COM210\t%1\tVK3550 Multichannel Logger (COM210)\t-\n")
                                     .arg(sim.devicePath)))
        << Show(run);

    int lastNumber = 0;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 4) << qPrintable(line);
        EXPECT_TRUE(fields[3] == QLatin1String("usb") || fields[3] == QLatin1String("-"));
        const int number = fields[0].mid(3).toInt();
        EXPECT_GT(number, lastNumber) << qPrintable(line);
        lastNumber = number;
    }
}

struct SDetectCase {
    const char* name;
    QStringList simArguments; // empty: no logger
    int settingsUsb;   // mode in the settings file
    int settingsPort;  // port in the settings file
    QStringList flags;
    int exitCode;
    const char* lastStatus;
    const char* after = ""; // a pattern of the lines that follow the last status
};

class CliDetect : public testing::TestWithParam<SDetectCase> {};

TEST_P(CliDetect, IdentifiesTheLoggerAndComparesItsVersion)
{
    const SDetectCase& c = GetParam();
    CCliHome home;
    WriteSettings(home, c.settingsUsb, c.settingsPort);
    std::unique_ptr<CSimLogger> sim;
    if (!c.simArguments.isEmpty()) {
        sim = std::make_unique<CSimLogger>(home, c.simArguments);
        ASSERT_TRUE(sim->Ready());
    }
    const SCliRun run = RunCli(home, QStringList{"detect"} + c.flags);
    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Communicating with the logger\n")) ||
                c.exitCode != 0)
        << Show(run);
    const QRegularExpression ending(QRegularExpression::escape(QString::fromLatin1(c.lastStatus) + QLatin1Char('\n')) +
                                    QString::fromLatin1(c.after) + QStringLiteral("\\z"));
    EXPECT_TRUE(ending.match(run.out).hasMatch()) << Show(run);
    if (sim) {
        EXPECT_TRUE(sim->Stop().contains("frames_received=0\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliDetect,
    testing::Values(
        SDetectCase{"UsbFlag", {"--model", "VK3550", "--firmware", "1.21", "--port", "211"}, 0, 3, {"--usb"}, 0,
                    "Model: VK3550\nDevice detected successfully\nCommunicating with the logger\n"
                    "Current firmware 1.21 detected.\nUpgrade not required."},
        SDetectCase{"Rs232Flag", {"--model", "VK3100", "--firmware", "1.50", "--port", "212"}, 1, 3, {"--rs232", "212"}, 0,
                    "Outdated firmware 1.50 detected.\nClick \"Download\" button to upgrade to 1.73."},
        SDetectCase{"UsbFromSettings", {"--model", "VK3550", "--firmware", "1.30", "--port", "213"}, 1, 0, {}, 0,
                    "Newer firmware 1.30 detected.\nDowngrade not recommended."},
        SDetectCase{"Rs232FromSettings", {"--model", "VK3100", "--firmware", "1.73", "--port", "214"}, 0, 214, {}, 0,
                    "Current firmware 1.73 detected.\nUpgrade not required."},
        SDetectCase{"BootloaderHasNoVersion", {"--model", "VK3550", "--bootloader", "--port", "215"}, 1, 0, {}, 1,
                    "No firmware in device.\nProceed to download."},
        SDetectCase{"NoUsbLogger", {}, 0, 1, {"--usb"}, 1,
                    "Error: No USB device found.",
                    "Serial ports seen: .*\\.\nA logger's USB port is found by its name, which holds .*\\.\n"},
        SDetectCase{"NoSuchPort", {}, 1, 0, {"--rs232", "216"}, 1,
                    "Error: COM216 in use or does not exist.",
                    "No such port: there is no COM216 on this computer\\.\n"}),
    [](const testing::TestParamInfo<SDetectCase>& info) { return std::string(info.param.name); });

// The bytes of the trace lines going one way, in order.
QByteArray TracedBytes(const QString& trace, QChar direction)
{
    static const QRegularExpression line(QStringLiteral("^ *\\d+ (.) ([0-9A-F ]+)$"),
                                         QRegularExpression::MultilineOption);
    QByteArray bytes;
    for (auto match = line.globalMatch(trace); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(1) == direction)
            bytes += QByteArray::fromHex(m.captured(2).toLatin1());
    }
    return bytes;
}

int FrameCount(const QByteArray& image)
{
    return CountWholeFrames(reinterpret_cast<const uint8_t*>(image.constData()),
                            static_cast<int>(image.size()));
}

TEST(CliDownload, ReloadAnsweredYesPutsTheWholeImageOnTheLoggerAndTracesIt)
{
    CCliHome home;
    CSimLogger sim(home, {"--model", kUsbModel, "--firmware", "1.21", "--port", "220"});
    ASSERT_TRUE(sim.Ready());
    const QString tracePath = home.FilePath(QStringLiteral("trace.txt"));
    const SCliRun run = RunCli(home, {"download", "--usb", "--yes", "--trace", tracePath});
    const QByteArray report = sim.Stop();
    ASSERT_EQ(run.exitCode, 0) << Show(run);

    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "Current firmware 1.21 detected.\nUpgrade not required.\n"
        "Do you want to reload the firmware? [y/n] y\n")))
        << Show(run);
    EXPECT_TRUE(run.out.endsWith(kUsbSuccess)) << Show(run);
    // Off a terminal, progress comes as a line at each tenth.
    for (int percent = 0; percent <= 100; percent += 10)
        EXPECT_TRUE(run.out.contains(QString::asprintf("\n%3d%%  ", percent))) << percent;

    const QByteArray image = CarriedImageBytes(kUsbImageId);
    ASSERT_FALSE(image.isEmpty());
    const int frames = FrameCount(image);
    EXPECT_TRUE(report.contains("image_complete=yes\n")) << report.constData();
    EXPECT_TRUE(report.contains(QByteArray("frames_matching=") + QByteArray::number(frames) + "\n"))
        << report.constData();

    // What the trace says went out is what the simulator took in: the line commands, then the
    // image, frame after frame, once; and one acceptance came back for each frame.
    QFile traceFile(tracePath);
    ASSERT_TRUE(traceFile.open(QIODevice::ReadOnly));
    const QString trace = QString::fromLatin1(traceFile.readAll());
    const QByteArray sent = TracedBytes(trace, QLatin1Char('>'));
    const QByteArray received = TracedBytes(trace, QLatin1Char('<'));
    ASSERT_GT(sent.size(), image.size());
    EXPECT_TRUE(sent.endsWith(image));
    EXPECT_TRUE(sent.left(sent.size() - image.size()).endsWith("BOOT 1\r\n"));
    EXPECT_TRUE(sent.startsWith("\r\n\r\n\r#"));
    EXPECT_TRUE(received.endsWith(QByteArray(frames, '\x11')));
    EXPECT_TRUE(trace.contains(QStringLiteral(" = open \\\\.\\COM220 921600 baud: ok\n")));
    EXPECT_TRUE(trace.endsWith(QStringLiteral(" = close\n")));
}

struct SRefusalCase {
    const char* name;
    QStringList flags;
    const char* answerLine;
};

class CliRefusedReload : public testing::TestWithParam<SRefusalCase> {};

TEST_P(CliRefusedReload, EndsWithoutSendingAFrame)
{
    const SRefusalCase& c = GetParam();
    CCliHome home;
    CSimLogger sim(home, {"--model", kUsbModel, "--firmware", "1.21", "--port", "221"});
    ASSERT_TRUE(sim.Ready());
    const SCliRun run = RunCli(home, QStringList{"download", "--usb"} + c.flags);
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    EXPECT_TRUE(run.out.endsWith(QStringLiteral(
        "Current firmware 1.21 detected.\nUpgrade not required.\n"
        "Do you want to reload the firmware? [y/n] %1\n").arg(QString::fromLatin1(c.answerLine))))
        << Show(run);
    const QByteArray report = sim.Stop();
    EXPECT_TRUE(report.contains("frames_received=0\n")) << report.constData();
    EXPECT_TRUE(report.contains("mode=application\n")) << report.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusedReload,
    testing::Values(SRefusalCase{"NoFlag", {"--no"}, "n"},
                    SRefusalCase{"NoTerminal", {}, "n (no terminal to ask; --yes answers Yes)"}),
    [](const testing::TestParamInfo<SRefusalCase>& info) { return std::string(info.param.name); });

TEST(CliDownload, CtrlCStopsBetweenFramesAndClosesThePort)
{
    CCliHome home;
    // Paced to a slow line so that the transfer lasts a few seconds.
    CSimLogger sim(home, {"--model", kUsbModel, "--firmware", "1.00", "--port", "222", "--pace", "115200"});
    ASSERT_TRUE(sim.Ready());
    QProcess cli;
    cli.setProcessEnvironment(home.env);
    cli.start(QStringLiteral(CLI_PROGRAM_PATH), {"download", "--usb"});
    cli.closeWriteChannel();
    QString out;
    while (!out.contains(QStringLiteral("\n 10%  ")) && cli.waitForReadyRead(kCliRunTimeoutMs))
        out += QString::fromLocal8Bit(cli.readAllStandardOutput());
    ASSERT_TRUE(out.contains(QStringLiteral("\n 10%  "))) << qPrintable(out);
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(kCliRunTimeoutMs));
    out += QString::fromLocal8Bit(cli.readAllStandardOutput());

    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130) << qPrintable(out);
    static const QRegularExpression stopped(QStringLiteral(
        "\nStopped between two frames after (\\d+) of 63044 bytes; the port is closed.\n"
        "The logger is left in its bootloader with a partial image: run download again to "
        "complete the update.\n$"));
    const QRegularExpressionMatch match = stopped.match(out);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(out);
    EXPECT_FALSE(out.contains(QStringLiteral("Logger firmware updated")));
    EXPECT_FALSE(out.contains(QStringLiteral("[y/n]")));

    const QByteArray report = sim.Stop();
    EXPECT_TRUE(report.contains("image_complete=no\n")) << report.constData();
    EXPECT_TRUE(report.contains("frames_mismatched=0\n")) << report.constData();
    EXPECT_TRUE(report.contains("mode=bootloader\n")) << report.constData();
}

TEST(CliUsage, ErrorsExitWithTwoAndOneLine)
{
    CCliHome home;
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"detect", "--rs232", "300"}, QStringList{"download", "--yes", "--no"},
          QStringList{"erase"}}) {
        const SCliRun run = RunCli(home, arguments);
        EXPECT_EQ(run.exitCode, 2) << Show(run);
        EXPECT_TRUE(run.out.isEmpty()) << Show(run);
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << Show(run);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("tarnwick-cli: "))) << Show(run);
    }
    const SCliRun help = RunCli(home, {"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tarnwick-cli download"))) << Show(help);
}

TEST(CliUsage, UnwritableTraceFileFailsBeforeTouchingAPort)
{
    CCliHome home;
    const SCliRun run =
        RunCli(home, {"detect", "--usb", "--trace", home.FilePath(QStringLiteral("missing/trace.txt"))});
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    EXPECT_TRUE(run.out.isEmpty()) << Show(run);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("tarnwick-cli: cannot write the trace file "))) << Show(run);
}

} // namespace
