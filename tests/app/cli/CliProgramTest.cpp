// tarnwick-cli against the logger simulator over real pseudo-terminals, in real time.

#include "settings/AppSettings.h"
#include "settings/Settings.h"
#include "catalogue/FirmwareImage.h"
#include "catalogue/FrameChain.h"
#include "catalogue/ModelTable.h"

#include "CliProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

namespace {

// The VK3550 has a small USB image (63,044 bytes, resource 137) and carries 1.21.
const QString kUsbModel = QStringLiteral("VK3550");
// Passed to CarriedImageBytes to get the bytes the CLI is expected to send; FrameCount of those
// bytes gives both the frame total in the simulator's report and the number of acceptance bytes
// expected back.
constexpr int kUsbImageId = 137;
// The last line of a successful download. The download test needs it to end the output; the verify
// test needs it followed by the check's lines.
const QString kUsbSuccess = QStringLiteral("Logger firmware updated to version 1.21\n");

// The exit code fills %1 first. out and err then go through a single two-argument arg() call,
// which replaces %2 and %3 in one pass, so a "%3" inside the program's output is not replaced by
// err.
std::string Show(const SCliRun& run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

// Stores the mode and port as the window would leave them.
void WriteSettings(const CCliHome& home, int bUseUSBPort, int port)
{
    // Points XDG_CONFIG_HOME at the home's config folder, the same value home.env gives the CLI,
    // for the settings call below, then puts the old value back so later tests in this process see
    // the environment unchanged.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.ConfigHome()));
    SAppSettings settings;
    settings.m_bUseUSBPort = bUseUSBPort;
    settings.m_nPortNum = port;
    ExchangeSettings(settings, 0);
    qputenv("XDG_CONFIG_HOME", old);
}

// The simulator registers COM210 in the home's port directory. ports prints one line per port with
// four tab-separated fields: COM name, device path, description, and "usb" or "-". The logger's
// line must appear whole, and the COM numbers must rise strictly.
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

    // Starts at 0 so the first port's number only has to be positive; strictly greater also rules
    // out a port listed twice. mid(3) drops "COM", so "COM210" gives 210.
    int lastNumber = 0;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // An ASSERT inside the loop ends the test at the first malformed line, before fields[3] is
        // read from a shorter list.
        ASSERT_EQ(fields.size(), 4) << qPrintable(line);
        EXPECT_TRUE(fields[3] == QLatin1String("usb") || fields[3] == QLatin1String("-"));
        const int number = fields[0].mid(3).toInt();
        EXPECT_GT(number, lastNumber) << qPrintable(line);
        lastNumber = number;
    }
}

// One detect run: the logger to simulate, the mode and port in the settings file, the flags, and
// the expected exit code, ending and port label.
struct SDetectCase {
    const char* name;
    QStringList simArguments; // empty: no logger
    int settingsUsb;   // mode in the settings file
    int settingsPort;  // port in the settings file
    QStringList flags;
    int exitCode;
    // Matched literally (it is escaped below), while `after` is a regular expression.
    const char* lastStatus;
    const char* after; // a pattern of the lines that follow the last status (labels taken off)
    const char* port;  // the port every line names; empty when no logger port was found
};

class CliDetect : public testing::TestWithParam<SDetectCase> {};

// Writes the settings, starts the simulator if the case has one, runs detect, takes the port label
// off, then checks the port, the first line, the ending, and that no firmware frame reached the
// logger.
TEST_P(CliDetect, IdentifiesTheLoggerAndComparesItsVersion)
{
    const SDetectCase& c = GetParam();
    CCliHome home;
    WriteSettings(home, c.settingsUsb, c.settingsPort);
    // Held by pointer because the no-logger cases have none; when present it lives until the end
    // of the test.
    std::unique_ptr<CSimLogger> sim;
    if (!c.simArguments.isEmpty()) {
        sim = std::make_unique<CSimLogger>(home, c.simArguments);
        ASSERT_TRUE(sim->Ready());
    }
    // Flags follow "detect". Without flags the CLI falls back to the settings: UsbFromSettings
    // stores mode 1, and Rs232FromSettings stores mode 0 with port 214.
    const SCliRun run = RunCli(home, QStringList{"detect"} + c.flags);
    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
    QString port;
    const QString out = WithoutPortLabel(run.out, &port);
    // A run with no logger port leaves `port` empty, because WithoutPortLabel clears it when the
    // lines are not all labeled alike.
    EXPECT_EQ(port, QLatin1String(c.port)) << Show(run);
    // Only a successful run must open with the communicating line; a failing one may begin with
    // its error.
    EXPECT_TRUE(out.startsWith(QStringLiteral("Communicating with the logger\n")) || c.exitCode != 0)
        << Show(run);
    // Builds the escaped status block plus a newline, followed by the `after` pattern and anchored
    // with \z, the true end of the text. For Rs232Flag the output must end with "...upgrade to
    // 1.73.\n", then exactly the Identity and Bootloader lines.
    const QRegularExpression ending(QRegularExpression::escape(QString::fromLatin1(c.lastStatus) + QLatin1Char('\n')) +
                                    QString::fromLatin1(c.after) + QStringLiteral("\\z"));
    EXPECT_TRUE(ending.match(out).hasMatch()) << Show(run);
    if (sim) {
        // Detect only asks; the simulator's report must show that no frame was received.
        EXPECT_TRUE(sim->Stop().contains("frames_received=0\n"));
    }
}

// In UsbFlag the settings say mode 0 with port 3, and in Rs232Flag they say mode 1; the flag wins
// in both cases. NoSuchPort still names COM216 on every line even though no logger exists, while
// NoUsbLogger names no port at all.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliDetect,
    testing::Values(
        SDetectCase{"UsbFlag", {"--model", "VK3550", "--firmware", "1.21", "--port", "211"}, 0, 3, {"--usb"}, 0,
                    "Model: VK3550\nDevice detected successfully\nCommunicating with the logger\n"
                    "Current firmware 1.21 detected.\nUpgrade not required.",
                    "Identity: \"LOGGER VK3550 MULTICHANNEL SN 10234 VER 1\\.21\"\nBootloader: 1\\.05\n", "COM211"},
        SDetectCase{"Rs232Flag", {"--model", "VK3100", "--firmware", "1.50", "--port", "212"}, 1, 3, {"--rs232", "212"}, 0,
                    "Outdated firmware 1.50 detected.\nClick \"Download\" button to upgrade to 1.73.",
                    "Identity: \"VW VK3100 SN 10234\"\nBootloader: 1\\.05\n", "COM212"},
        SDetectCase{"UsbFromSettings", {"--model", "VK3550", "--firmware", "1.30", "--port", "213"}, 1, 0, {}, 0,
                    "Newer firmware 1.30 detected.\nDowngrade not recommended.",
                    "Identity: \"LOGGER VK3550 MULTICHANNEL SN 10234 VER 1\\.30\"\nBootloader: 1\\.05\n", "COM213"},
        SDetectCase{"Rs232FromSettings", {"--model", "VK3100", "--firmware", "1.73", "--port", "214"}, 0, 214, {}, 0,
                    "Current firmware 1.73 detected.\nUpgrade not required.",
                    "Identity: \"VW VK3100 SN 10234\"\nBootloader: 1\\.05\n", "COM214"},
        SDetectCase{"BootloaderHasNoVersion", {"--model", "VK3550", "--bootloader", "--port", "215"}, 1, 0, {}, 1,
                    "No firmware in device.\nProceed to download.",
                    "Identity: \"LOGGER VK3550 MULTICHANNEL BOOTLOADER: 1\\.05\"\nBootloader: 1\\.05\n", "COM215"},
        SDetectCase{"NoUsbLogger", {}, 0, 1, {"--usb"}, 1,
                    "Error: No USB device found.",
                    "Serial ports seen: .*\\.\nA logger's USB port is found by its name, which holds .*\\.\n", ""},
        SDetectCase{"NoSuchPort", {}, 1, 0, {"--rs232", "216"}, 1,
                    "Error: COM216 in use or does not exist.",
                    "No such port: there is no COM216 on this computer\\.\n", "COM216"}),
    [](const testing::TestParamInfo<SDetectCase>& info) { return std::string(info.param.name); });

// The bytes of the trace lines going one way, in order: the hex column, the text beside it
// left out.
QByteArray TracedBytes(const QString& trace, QChar direction)
{
    // One trace line: optional spaces, a count, '>' or '<', then uppercase hex pairs separated by
    // single spaces, two spaces, and text between bars. MultilineOption lets ^ and $ match at
    // every line, so "  3 > 0D 0A  |..|" adds two bytes to the '>' stream.
    static const QRegularExpression line(
        QStringLiteral("^ *\\d+ ([<>]) ((?:[0-9A-F]{2} )*[0-9A-F]{2})  \\|.*\\|$"),
        QRegularExpression::MultilineOption);
    QByteArray bytes;
    for (auto match = line.globalMatch(trace); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        // Lines going the other way are skipped; the kept bytes are appended in trace order.
        if (m.captured(1) == direction)
            bytes += QByteArray::fromHex(m.captured(2).toLatin1());
    }
    return bytes;
}

// Counts the whole frames in an image with the catalogue's own function. The QByteArray size is
// narrowed to int to suit that function.
int FrameCount(const QByteArray& image)
{
    return CountWholeFrames(reinterpret_cast<const uint8_t*>(image.constData()),
                            static_cast<int>(image.size()));
}

// The logger already runs 1.21, so the CLI asks whether to reload; --yes answers it, and --trace
// records every byte on the line.
TEST(CliDownload, ReloadAnsweredYesPutsTheWholeImageOnTheLoggerAndTracesIt)
{
    CCliHome home;
    CSimLogger sim(home, {"--model", kUsbModel, "--firmware", "1.21", "--port", "220"});
    ASSERT_TRUE(sim.Ready());
    const QString tracePath = home.FilePath(QStringLiteral("trace.txt"));
    const SCliRun run = RunCli(home, {"download", "--usb", "--yes", "--trace", tracePath});
    // Stopped once the CLI has ended, so the report covers the whole transfer before anything is
    // checked.
    const QByteArray report = sim.Stop();
    ASSERT_EQ(run.exitCode, 0) << Show(run);

    QString port;
    const QString out = WithoutPortLabel(run.out, &port);
    EXPECT_EQ(port, QStringLiteral("COM220")) << Show(run);
    EXPECT_TRUE(out.contains(QStringLiteral(
        "Current firmware 1.21 detected.\nUpgrade not required.\n"
        "Do you want to reload the firmware? [y/n] y\n")))
        << Show(run);
    EXPECT_TRUE(out.endsWith(kUsbSuccess)) << Show(run);
    // Off a terminal, progress comes as a line at each tenth.
    for (int percent = 0; percent <= 100; percent += 10)
        EXPECT_TRUE(out.contains(QString::asprintf("\n%3d%%  ", percent))) << percent;

    // An empty image would make the suffix and frame checks below pass trivially, so it must hold
    // bytes.
    const QByteArray image = CarriedImageBytes(kUsbImageId);
    ASSERT_FALSE(image.isEmpty());
    const int frames = FrameCount(image);
    // The simulator must have the complete image, with every frame matching the catalogue's.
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
    // Strictly larger, because the line commands come before the image.
    ASSERT_GT(sent.size(), image.size());
    EXPECT_TRUE(sent.endsWith(image));
    // Cuts the image off the end and checks that the last command sent before it was "BOOT 1\r\n".
    EXPECT_TRUE(sent.left(sent.size() - image.size()).endsWith("BOOT 1\r\n"));
    EXPECT_TRUE(sent.startsWith("\r\n\r\n\r#"));
    // Each accepted frame is answered with one 0x11 byte, so the received stream ends with exactly
    // `frames` of them in a row.
    EXPECT_TRUE(received.endsWith(QByteArray(frames, '\x11')));
    // The header names the device the port opened here, not the Windows name the engine asks for.
    EXPECT_TRUE(trace.contains(QStringLiteral(" = open COM220 (%1) 921600 baud: ok\n").arg(sim.devicePath)))
        << qPrintable(trace.left(200));
    // The trace's last line records the port being closed.
    EXPECT_TRUE(trace.endsWith(QStringLiteral(" = close\n")));
}

// The flags of one refusal, and the answer text the CLI prints after its [y/n] prompt.
struct SRefusalCase {
    const char* name;
    QStringList flags;
    const char* answerLine;
};

class CliRefusedReload : public testing::TestWithParam<SRefusalCase> {};

// The reload is declined. The run must exit with 3, end with the prompt, the answer and the "Not
// updated" line, and leave the simulator in application mode with no frame received.
TEST_P(CliRefusedReload, EndsWithoutSendingAFrame)
{
    const SRefusalCase& c = GetParam();
    CCliHome home;
    CSimLogger sim(home, {"--model", kUsbModel, "--firmware", "1.21", "--port", "221"});
    ASSERT_TRUE(sim.Ready());
    // No --yes is passed, and standard input is a closed pipe, so in NoTerminal the CLI answers
    // for itself.
    const SCliRun run = RunCli(home, QStringList{"download", "--usb"} + c.flags);
    // Declined is not failed: a code of its own, and a last line on what the logger keeps.
    EXPECT_EQ(run.exitCode, 3) << Show(run);
    EXPECT_TRUE(WithoutPortLabel(run.out).endsWith(QStringLiteral(
        "Current firmware 1.21 detected.\nUpgrade not required.\n"
        "Do you want to reload the firmware? [y/n] %1\n"
        "Not updated: the logger keeps 1.21.\n").arg(QString::fromLatin1(c.answerLine))))
        << Show(run);
    const QByteArray report = sim.Stop();
    EXPECT_TRUE(report.contains("frames_received=0\n")) << report.constData();
    EXPECT_TRUE(report.contains("mode=application\n")) << report.constData();
}

// NoFlag answers n because of --no; NoTerminal answers n because there is nothing to ask, and the
// answer line says so.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusedReload,
    testing::Values(SRefusalCase{"NoFlag", {"--no"}, "n"},
                    SRefusalCase{"NoTerminal", {}, "n (no terminal to ask; --yes answers Yes)"}),
    [](const testing::TestParamInfo<SRefusalCase>& info) { return std::string(info.param.name); });

// The last service record line, as an object.
QJsonObject LastRecord(const CCliHome& home)
{
    // A missing record file gives an empty object, so the value checks fail on a mismatch instead
    // of crashing.
    QFile file(home.ServiceRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // trimmed() drops the final newline, so last() is the last record rather than an empty piece
    // after it.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

struct SVerifyCase {
    const char* name;
    QStringList simArguments; // beyond model, firmware and port
    int exitCode;
    const char* lastLine;
    const char* verification; // in the service record
    const char* mode;         // the simulator's at the end
};

class CliVerify : public testing::TestWithParam<SVerifyCase> {};

// A logger at 1.11 is updated to 1.21 with --verify. After the image is sent, the CLI waits for
// the logger to restart and asks it again; the faults make it stay silent or come back with the
// old version.
TEST_P(CliVerify, AsksTheLoggerAgainAfterTheImage)
{
    const SVerifyCase& c = GetParam();
    CCliHome home;
    CSimLogger sim(home, QStringList{"--model", kUsbModel, "--firmware", "1.11", "--port", "223",
                                     "--pace", "921600"} + c.simArguments);
    ASSERT_TRUE(sim.Ready());
    const SCliRun run = RunCli(home, {"download", "--usb", "--verify"});
    const QByteArray report = sim.Stop();
    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
    QString port;
    const QString out = WithoutPortLabel(run.out, &port);
    EXPECT_EQ(port, QStringLiteral("COM223")) << Show(run);
    // The status texts of the window stay as they are; the check's lines come after them.
    EXPECT_TRUE(out.contains(kUsbSuccess + QStringLiteral(
        "Waiting for the logger to start its new firmware...\nCommunicating with the logger\n")))
        << Show(run);
    // The check's verdict is the very last line of the output.
    EXPECT_TRUE(out.endsWith(QString::fromLatin1(c.lastLine) + QLatin1Char('\n'))) << Show(run);
    EXPECT_TRUE(report.contains("image_complete=yes\n")) << report.constData();
    // In LoggerDoesNotComeBack the simulator is still in its bootloader at the end; in the other
    // cases it runs its application.
    EXPECT_TRUE(report.contains(QByteArray("mode=") + c.mode + "\n")) << report.constData();

    // Identity and bootloader version are those read before the update (VER 1.11). "verified" is
    // true only in the case that exits with 0.
    const QJsonObject record = LastRecord(home);
    EXPECT_EQ(record.value("result").toString(), "updated");
    EXPECT_EQ(record.value("verified").toBool(), c.exitCode == 0);
    EXPECT_EQ(record.value("verification").toString(), QString::fromLatin1(c.verification));
    EXPECT_EQ(record.value("identity").toString(), "LOGGER VK3550 MULTICHANNEL SN 10234 VER 1.11");
    EXPECT_EQ(record.value("bootloader_version").toString(), "1.05");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliVerify,
    testing::Values(
        SVerifyCase{"NewFirmwareRuns", {}, 0, "Verified: VK3550 runs 1.21.", "verified", "application"},
        SVerifyCase{"LoggerDoesNotComeBack", {"--fault", "silence@restart"}, 1,
                    "Not verified: the VK3550 gave no answer after the update. Power-cycle it, then "
                    "run detect to see which firmware it runs.",
                    "no answer", "bootloader"},
        SVerifyCase{"OldFirmwareComesBack", {"--fault", "reject@restart"}, 1,
                    "Not verified: the VK3550 still runs 1.11, not 1.21. Run download again.",
                    "old version", "application"}),
    [](const testing::TestParamInfo<SVerifyCase>& info) { return std::string(info.param.name); });

struct SFailureCase {
    const char* name;
    QStringList simArguments; // beyond model, firmware and port
    const char* lastLines;    // the failure's status text, then what the logger is left in
    const char* leftIn;       // in the service record
};

class CliDownloadFailure : public testing::TestWithParam<SFailureCase> {};

// Every download here fails and exits with 1. The output ends with the failure's status text and a
// line on the logger's state, and the record says "failed" with a matching left_in.
TEST_P(CliDownloadFailure, EndsSayingWhatTheLoggerIsLeftIn)
{
    const SFailureCase& c = GetParam();
    CCliHome home;
    CSimLogger sim(home, QStringList{"--model", kUsbModel, "--firmware", "1.11", "--port", "224",
                                     "--pace", "921600"} + c.simArguments);
    ASSERT_TRUE(sim.Ready());
    const SCliRun run = RunCli(home, {"download", "--usb"});
    // Only the CLI's output and record are checked, so the report is not read.
    sim.Stop();
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    EXPECT_TRUE(WithoutPortLabel(run.out).endsWith(QString::fromLatin1(c.lastLines) + QLatin1Char('\n')))
        << Show(run);
    const QJsonObject record = LastRecord(home);
    EXPECT_EQ(record.value("result").toString(), "failed");
    EXPECT_EQ(record.value("left_in").toString(), QString::fromLatin1(c.leftIn));
    // isNull() is true only for an explicit JSON null; a missing key reads as undefined, so the
    // record must carry "verified": null.
    EXPECT_TRUE(record.value("verified").isNull());
}

// NoBootloader stops before any change. FramesRefused has the logger refuse frames from the first
// one on. SilentMidTransfer has it fall silent partway through, so its expected text starts from
// the end of the progress output.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliDownloadFailure,
    testing::Values(
        SFailureCase{"NoBootloader", {"--no-bootloader"},
                     "Logger has no bootloader installed.\nSend the logger to Orvane Raduvavivov for "
                     "firmware update.\nThe logger is left unchanged: nothing was sent that changes it.",
                     "unchanged"},
        SFailureCase{"FramesRefused", {"--fault", "reject@first-frame*100"},
                     "Firmware update failed.\r\nData send = 0. Frames sent = 0\nThe logger is left in "
                     "its bootloader with a partial image: run download again to complete the update.",
                     "bootloader, partial image"},
        SFailureCase{"SilentMidTransfer", {"--fault", "silence@middle-frame"},
                     ".\r\nLogger is not responding.\nThe logger gave no answer after the switch to its "
                     "bootloader, so the state it is left in is not known: power-cycle it, then run "
                     "download again.",
                     "not known"}),
    [](const testing::TestParamInfo<SFailureCase>& info) { return std::string(info.param.name); });

// SIGINT is sent once progress reaches 10%. The CLI must finish the current frame, close the port,
// report how far it got, exit with 130 and leave the logger in its bootloader with an incomplete
// image.
TEST(CliDownload, CtrlCStopsBetweenFramesAndClosesThePort)
{
    CCliHome home;
    // Paced to a slow line so that the transfer lasts a few seconds.
    CSimLogger sim(home, {"--model", kUsbModel, "--firmware", "1.00", "--port", "222", "--pace", "115200"});
    ASSERT_TRUE(sim.Ready());
    // A QProcess of its own rather than RunCli, because output must be read while the transfer is
    // still running.
    QProcess cli;
    cli.setProcessEnvironment(home.env);
    cli.start(QStringLiteral(CLI_PROGRAM_PATH), {"download", "--usb"});
    cli.closeWriteChannel();
    QString out;
    // Each line reads "COM222: " followed by the percent padded to three places, so ":  10%  "
    // marks the tenth. The loop also ends when no output arrives within the limit, and the assert
    // below then fails.
    while (!out.contains(QStringLiteral(":  10%  ")) && cli.waitForReadyRead(kCliRunTimeoutMs))
        out += QString::fromLocal8Bit(cli.readAllStandardOutput());
    ASSERT_TRUE(out.contains(QStringLiteral(":  10%  "))) << qPrintable(out);
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(kCliRunTimeoutMs));
    out += QString::fromLocal8Bit(cli.readAllStandardOutput());
    QString port;
    // Progress lines redrawn after a carriage return still carry the label, so the whole output
    // can be stripped.
    out = WithoutPortLabel(out, &port);
    EXPECT_EQ(port, QStringLiteral("COM222")) << qPrintable(out);

    // A normal exit shows the CLI caught the signal and ended itself; killed by SIGINT it would
    // end with a crash status.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    // 130 is the shell convention for SIGINT: 128 plus signal number 2.
    EXPECT_EQ(cli.exitCode(), 130) << qPrintable(out);
    // The two closing lines must end the output exactly, with the byte count captured; 63044 is
    // the VK3550 image's size.
    static const QRegularExpression stopped(QStringLiteral(
        "\nStopped between two frames after (\\d+) of 63044 bytes; the port is closed.\n"
        "The logger is left in its bootloader with a partial image: run download again to "
        "complete the update.\n$"));
    const QRegularExpressionMatch match = stopped.match(out);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(out);
    EXPECT_FALSE(out.contains(QStringLiteral("Logger firmware updated")));
    EXPECT_FALSE(out.contains(QStringLiteral("[y/n]")));

    const QByteArray report = sim.Stop();
    // Stopping only between frames means every frame sent arrived whole: none mismatched, yet the
    // image is incomplete.
    EXPECT_TRUE(report.contains("image_complete=no\n")) << report.constData();
    EXPECT_TRUE(report.contains("frames_mismatched=0\n")) << report.constData();
    EXPECT_TRUE(report.contains("mode=bootloader\n")) << report.constData();
}

// Each of these is a usage error: no command, an --rs232 port outside what the CLI accepts, --yes
// together with --no, and an unknown command. Each must exit with 2, print nothing on stdout, and
// write one line on stderr led by the program name.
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
    // --help is not an error: it exits with 0 and prints the usage on stdout.
    const SCliRun help = RunCli(home, {"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tarnwick-cli download"))) << Show(help);
}

// The trace's folder does not exist. The run exits with 1 and prints nothing on stdout, so it ends
// before any port output.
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
