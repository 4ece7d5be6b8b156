// One stop model for both front ends, in real time against the logger simulator program: a stop
// asked for in the window (Exit, confirmed) or by a signal to the terminal front end
// (SIGINT, SIGTERM, SIGHUP), at each stage of the logger work. Before the bootloader switch the
// logger is left as it was; after it the work stops between two frames with the logger in its
// bootloader. Either way the port is free again at once and the front end says what it left.

#include "CliProcess.h"
#include "EventWait.h"
#include "ModalAnswerer.h"
#include "RealWindow.h"
#include "StopQuestions.h"

#include "app/host/EngineHost.h"
#include "link/CommPort.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "settings/AppSettings.h"
#include "ui/ColorStatic.h"
#include "ui/dialog/TarnwickDlg.h"
#include "ui_TarnwickDlg.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Each row runs one stop: the longest waits about 12 s for the transfer to begin. The VK3550
// carries the smallest USB image, so its transfer takes about 2.5 s at the line rate.
constexpr int kStageDeadlineMs = 40000;
constexpr int kStopDeadlineMs = 20000;
constexpr int kUsbBaud = 921600;
constexpr int kTransferStopPercent = 10;
constexpr int kSecondSignalAfterMs = 200;

enum class EFrontEnd { WindowExit, CliSigint, CliSigterm, CliSighup };
enum class EStage { Detect, PauseBeforeEntry, BootloaderEntry, Transfer };

struct SStopCase {
    const char* name;
    EFrontEnd frontEnd;
    EStage stage;
};

void PrintTo(const SStopCase& c, std::ostream* out)
{
    *out << c.name;
}

int SignalOf(EFrontEnd frontEnd)
{
    switch (frontEnd) {
    case EFrontEnd::CliSigint:
        return SIGINT;
    case EFrontEnd::CliSigterm:
        return SIGTERM;
    case EFrontEnd::CliSighup:
        return SIGHUP;
    case EFrontEnd::WindowExit:
        break;
    }
    return 0;
}

bool ChangesTheLogger(EStage stage)
{
    return stage == EStage::BootloaderEntry || stage == EStage::Transfer;
}

// The status text (or, for the transfer, the progress) that shows the stage has been reached.
QString StageMark(EStage stage)
{
    switch (stage) {
    case EStage::Detect:
        return QStringLiteral("Communicating with the logger");
    case EStage::PauseBeforeEntry:
        return QStringLiteral("Device detected successfully");
    case EStage::BootloaderEntry:
        return QStringLiteral("Initializing bootloader...");
    case EStage::Transfer:
        break;
    }
    return QStringLiteral(" %1%").arg(kTransferStopPercent);
}

// The service record's lines, blank ones left out.
std::vector<QJsonObject> RecordLines(const CCliHome& home)
{
    QFile file(home.ServiceRecordPath());
    std::vector<QJsonObject> records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            records.push_back(QJsonDocument::fromJson(line).object());
    return records;
}

// What the record says of a Download stopped at `stage`.
QString StoppedResult(bool loggerChanged)
{
    return loggerChanged ? QStringLiteral("stopped in the bootloader, partial image")
                         : QStringLiteral("stopped, logger unchanged");
}

class StopTable : public ::testing::TestWithParam<SStopCase> {
protected:
    void SetUp() override
    {
        // The window in this process and the simulator look in the same port directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.ConfigHome()));
        // The simulator holds an outdated firmware, so Download asks nothing.
        m_sim = std::make_unique<CSimLogger>(
            m_home, QStringList{"--model", "VK3550", "--firmware", "1.10", "--port", "230",
                                "--pace", QString::number(kUsbBaud)});
        ASSERT_TRUE(m_sim->Ready());
    }

    bool Download() const { return GetParam().stage != EStage::Detect; }

    // Runs the window until the stage is reached, then Exit (answering Yes to its question).
    void StopTheWindow()
    {
        CModalAnswerer boxes;
        boxes.Answer(QMessageBox::Yes);
        SRealWindow window;
        CTarnwickDlg& dialog = window.dialog;
        dialog.show();
        Ui::TarnwickDlg& form = dialog.Form();
        QTest::mouseClick(Download() ? form.buttonDownload : form.buttonDetect, Qt::LeftButton);

        const EStage stage = GetParam().stage;
        ASSERT_TRUE(RunUntil(
            [&] {
                return stage == EStage::Transfer ? form.progress->value() >= kTransferStopPercent
                                                 : dialog.Status().text() == StageMark(stage);
            },
            kStageDeadlineMs))
            << qPrintable(dialog.Status().text());
        QTest::mouseClick(form.buttonExit, Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return !dialog.isVisible(); }, kStopDeadlineMs))
            << qPrintable(dialog.Status().text());
        // Asked first in every stage, in the words of what the stop leaves.
        EXPECT_EQ(boxes.Texts(),
                  QStringList{ChangesTheLogger(stage) ? kTransferWarning : kStopBeforeSwitchQuestion});
        EXPECT_FALSE(dialog.Engine().Busy());
        EXPECT_FALSE(dialog.Engine().Snapshot().portObject);
        ExpectPortFree();
    }

    // Runs the terminal front end until the stage is reached, then sends it the row's signal.
    void StopTheTerminal()
    {
        QProcess cli;
        cli.setProcessEnvironment(m_home.env);
        cli.start(QStringLiteral(CLI_PROGRAM_PATH),
                  {Download() ? "download" : "detect", "--usb"});
        cli.closeWriteChannel();
        QString out;
        const QString mark = StageMark(GetParam().stage);
        while (!out.contains(mark) && cli.waitForReadyRead(kStageDeadlineMs))
            out += QString::fromLocal8Bit(cli.readAllStandardOutput());
        ASSERT_TRUE(out.contains(mark)) << qPrintable(out);
        const int signal = SignalOf(GetParam().frontEnd);
        ::kill(static_cast<pid_t>(cli.processId()), signal);
        ASSERT_TRUE(cli.waitForFinished(kStopDeadlineMs)) << qPrintable(out);
        ExpectPortFree();
        out += QString::fromLocal8Bit(cli.readAllStandardOutput());

        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 128 + signal) << qPrintable(out);
        // Each line starts with the logger's port.
        static const QRegularExpression unchanged(QStringLiteral(
            "\nCOM230: Stopped before anything was sent that changes the logger: the logger is "
            "unchanged, and the port is closed.\n$"));
        static const QRegularExpression inBootloader(QStringLiteral(
            "\nCOM230: Stopped between two frames after \\d+ of \\d+ bytes; the port is closed.\n"
            "COM230: The logger is left in its bootloader with a partial image: run download again "
            "to complete the update.\n$"));
        const QRegularExpression& said = ChangesTheLogger(GetParam().stage) ? inBootloader : unchanged;
        EXPECT_TRUE(said.match(out).hasMatch()) << qPrintable(out);
        EXPECT_FALSE(out.contains(QStringLiteral("Logger firmware updated"))) << qPrintable(out);

        // A stopped Download is recorded as what it left; Detect leaves no record.
        const std::vector<QJsonObject> records = RecordLines(m_home);
        ASSERT_EQ(records.size(), Download() ? 1u : 0u);
        if (Download()) {
            EXPECT_EQ(records[0].value("result").toString(), StoppedResult(ChangesTheLogger(GetParam().stage)));
        }
    }

    // Nothing holds the port once the front end has stopped.
    void ExpectPortFree()
    {
        CCommPort port(PosixSerialDeviceFactory());
        EXPECT_TRUE(port.Open(m_sim->comName, kUsbBaud)) << "the port is still held";
        port.Close();
    }

    void ExpectLoggerState()
    {
        const QByteArray report = m_sim->Stop();
        EXPECT_TRUE(report.contains("image_complete=no\n")) << report.constData();
        EXPECT_TRUE(report.contains("frames_mismatched=0\n")) << report.constData();
        if (ChangesTheLogger(GetParam().stage)) {
            EXPECT_TRUE(report.contains("mode=bootloader\n")) << report.constData();
        } else {
            EXPECT_TRUE(report.contains("mode=application\n")) << report.constData();
            EXPECT_TRUE(report.contains("frames_received=0\n")) << report.constData();
            EXPECT_TRUE(report.contains("firmware=1.10\n")) << report.constData();
        }
    }

    CCliHome m_home;
    std::unique_ptr<CSimLogger> m_sim;
};

TEST_P(StopTable, LeavesTheLoggerAsItSaysAndThePortFree)
{
    if (GetParam().frontEnd == EFrontEnd::WindowExit) {
        ASSERT_NO_FATAL_FAILURE(StopTheWindow());
    } else {
        ASSERT_NO_FATAL_FAILURE(StopTheTerminal());
    }
    ExpectLoggerState();
}

// A second signal while the first waits for the safe point (the bootloader is starting) ends the
// program at once, still with the line that says what the logger was left in, and with the
// service record's line of the Download: single, as JSON Lines, and among several loggers.
struct STwiceCase {
    const char* name;
    QStringList arguments; // {port} stands for the simulator's COM name
    int firstSignal;
    int secondSignal;
    const char* said;      // what the output ends with
};

void PrintTo(const STwiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class StopTwice : public ::testing::TestWithParam<STwiceCase> {};

TEST_P(StopTwice, SecondSignalEndsAtOnceWithTheLoggersStateAndItsRecord)
{
    const STwiceCase& c = GetParam();
    CCliHome home;
    CSimLogger sim(home, {"--model", "VK3550", "--firmware", "1.10", "--port", "231", "--pace",
                          QString::number(kUsbBaud)});
    ASSERT_TRUE(sim.Ready());
    QProcess cli;
    cli.setProcessEnvironment(home.env);
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QStringLiteral("{port}"), sim.comName);
    cli.start(QStringLiteral(CLI_PROGRAM_PATH), arguments);
    cli.closeWriteChannel();
    QString out;
    const QString mark = StageMark(EStage::BootloaderEntry);
    while (!out.contains(mark) && cli.waitForReadyRead(kStageDeadlineMs))
        out += QString::fromLocal8Bit(cli.readAllStandardOutput());
    ASSERT_TRUE(out.contains(mark)) << qPrintable(out);
    ::kill(static_cast<pid_t>(cli.processId()), c.firstSignal);
    // Two signals pending at once are delivered lowest number first: the second one waits until
    // the first has been taken.
    QTest::qWait(kSecondSignalAfterMs);
    ::kill(static_cast<pid_t>(cli.processId()), c.secondSignal);
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(cli.waitForFinished(kStopDeadlineMs));
    // Well before the bootloader's start-up pause of 2 s and the ready wait are over.
    EXPECT_LT(ending.elapsed(), 1500);
    out += QString::fromLocal8Bit(cli.readAllStandardOutput());
    EXPECT_EQ(cli.exitCode(), 128 + c.firstSignal) << qPrintable(out) << cli.readAllStandardError().constData();
    EXPECT_TRUE(out.trimmed().section(QLatin1Char('\n'), -1).contains(QLatin1String(c.said))) << qPrintable(out);

    const std::vector<QJsonObject> records = RecordLines(home);
    ASSERT_EQ(records.size(), 1u) << "the Download ended without its record line";
    EXPECT_EQ(records[0].value("port").toString(), sim.comName);
    EXPECT_EQ(records[0].value("front_end").toString(), "cli");
    EXPECT_EQ(records[0].value("result").toString(), StoppedResult(true));
    EXPECT_TRUE(sim.Stop().contains("mode=bootloader\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StopTwice,
    ::testing::Values(
        STwiceCase{"Terminal", {"download", "--usb"}, SIGTERM, SIGINT,
                   "COM231: The logger is left in its bootloader with a partial image: run download "
                   "again to complete the update."},
        // Finding 7: SIGINT twice, 0.3 s apart, left the logger in its bootloader and no record.
        STwiceCase{"TerminalInterruptedTwice", {"download", "--usb"}, SIGINT, SIGINT,
                   "COM231: The logger is left in its bootloader with a partial image: run download "
                   "again to complete the update."},
        STwiceCase{"JsonLines", {"download", "--usb", "--json"}, SIGINT, SIGINT,
                   "\"outcome\":\"stopped in the bootloader, partial image\""},
        // The bench's last line counts the loggers by how they ended.
        STwiceCase{"SeveralLoggers", {"download", "--all", "--usb-port", "{port}"}, SIGINT, SIGINT,
                   "0 failed, 1 stopped."}),
    [](const ::testing::TestParamInfo<STwiceCase>& info) { return std::string(info.param.name); });

std::vector<SStopCase> AllCases()
{
    const std::pair<EFrontEnd, const char*> frontEnds[] = {{EFrontEnd::WindowExit, "WindowExit"},
                                                           {EFrontEnd::CliSigint, "Sigint"},
                                                           {EFrontEnd::CliSigterm, "Sigterm"},
                                                           {EFrontEnd::CliSighup, "Sighup"}};
    const std::pair<EStage, const char*> stages[] = {{EStage::Detect, "Detect"},
                                                     {EStage::PauseBeforeEntry, "Pause"},
                                                     {EStage::BootloaderEntry, "Entry"},
                                                     {EStage::Transfer, "Transfer"}};
    static std::vector<std::string> names;
    std::vector<SStopCase> cases;
    names.reserve(std::size(frontEnds) * std::size(stages));
    for (const auto& [frontEnd, frontEndName] : frontEnds)
        for (const auto& [stage, stageName] : stages) {
            names.push_back(std::string(frontEndName) + "_" + stageName);
            cases.push_back({names.back().c_str(), frontEnd, stage});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, StopTable, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SStopCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
