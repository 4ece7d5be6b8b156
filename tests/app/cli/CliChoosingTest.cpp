// Choosing the logger on a bench of several, a No that is not a failure, and what --all counts:
// tarnwick-cli against simulators over real pseudo-terminals.

#include "CliProcess.h"

#include <QRegularExpression>

namespace {

std::string Show(const SCliRun& run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

// Two USB loggers (VK3550 on COM241, VK3400 on COM242) and an RS232 one (VK3100 on COM243),
// whose port has no name that names a logger.
struct SBench {
    CCliHome home;
    CSimLogger usbA{home, {"--model", "VK3550", "--firmware", "1.21", "--port", "241"}};
    CSimLogger usbB{home, {"--model", "VK3400", "--firmware", "1.00", "--port", "242"}};
    CSimLogger rs232{home, {"--model", "VK3100", "--firmware", "1.50", "--port", "243"}};
    bool Ready() const { return usbA.Ready() && usbB.Ready() && rs232.Ready(); }
};

struct SChoiceCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* port;     // the port every line of standard output names; empty: none
    const char* errPart;  // what standard error holds; empty: nothing
    const char* outPart;  // what standard output holds (labels taken off); empty: nothing
    const char* asked;    // the simulator that was talked to: "usbA", "usbB", "rs232" or ""
};

void PrintTo(const SChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliChoosing : public testing::TestWithParam<SChoiceCase> {};

TEST_P(CliChoosing, TalksToTheLoggerNamedOrRefusesToGuess)
{
    const SChoiceCase& c = GetParam();
    SBench bench;
    ASSERT_TRUE(bench.Ready());
    const SCliRun run = RunCli(bench.home, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
    QString port;
    const QString out = WithoutPortLabel(run.out, &port);
    EXPECT_EQ(port, QLatin1String(c.port)) << Show(run);
    if (*c.errPart == '\0')
        EXPECT_TRUE(run.err.isEmpty()) << Show(run);
    else
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.errPart))) << Show(run);
    if (*c.outPart == '\0')
        EXPECT_TRUE(run.out.isEmpty()) << Show(run);
    else
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.outPart))) << Show(run);

    // Only the logger chosen was spoken to; a refusal speaks to none.
    const std::pair<const char*, CSimLogger*> sims[] = {
        {"usbA", &bench.usbA}, {"usbB", &bench.usbB}, {"rs232", &bench.rs232}};
    for (const auto& [name, sim] : sims) {
        const QByteArray report = sim->Stop();
        const bool spokenTo = !report.contains("lines_received=0\n");
        EXPECT_EQ(spokenTo, QByteArray(name) == c.asked) << name << "\n" << report.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliChoosing,
    testing::Values(
        SChoiceCase{"TwoUsbLoggersAreListedNotGuessed", {"detect", "--usb"}, 2, "",
                    "2 loggers are plugged in over USB; choose one with --port COM<n>, or take them "
                    "all with --all:\n  COM241   VK3550   VK3550",
                    "", ""},
        SChoiceCase{"TheListNamesEveryLogger", {"download", "--usb", "--yes"}, 2, "",
                    "\n  COM242   VK3400   VK3400", "", ""},
        SChoiceCase{"PortChoosesAUsbLogger", {"detect", "--usb", "--port", "COM242"}, 0, "COM242", "",
                    "Outdated firmware 1.00 detected.", "usbB"},
        SChoiceCase{"PortNumberAloneChoosesToo", {"detect", "--usb", "--port", "241"}, 0, "COM241", "",
                    "Current firmware 1.21 detected.", "usbA"},
        SChoiceCase{"Rs232TakesTheNamePortsPrints", {"detect", "--rs232", "COM243"}, 0, "COM243", "",
                    "Outdated firmware 1.50 detected.", "rs232"},
        SChoiceCase{"PortInRs232Mode", {"detect", "--rs232", "243", "--port", "COM243"}, 0, "COM243", "",
                    "Outdated firmware 1.50 detected.", "rs232"},
        SChoiceCase{"AUsbPortMustNameALogger", {"detect", "--usb", "--port", "COM243"}, 2, "",
                    "COM243 (", "", ""},
        SChoiceCase{"AUsbPortMustExist", {"detect", "--usb", "--port", "COM249"}, 2, "",
                    "COM249 is not among the serial ports (see tarnwick-cli ports)", "", ""},
        SChoiceCase{"JsonRefusesAlike", {"detect", "--usb", "--json"}, 2, "",
                    "2 loggers are plugged in over USB", "", ""}),
    [](const testing::TestParamInfo<SChoiceCase>& info) { return std::string(info.param.name); });

// A No is the user's choice: exit 3 alone, and no failure of a bench; the summary counts each
// kind of end.
TEST(CliDeclined, IsCountedApartAndFailsNoBench)
{
    CCliHome home;
    CSimLogger current(home, {"--model", "VK3550", "--firmware", "1.21", "--port", "244"});
    CSimLogger older(home, {"--model", "VK3400", "--firmware", "1.00", "--port", "245", "--pace", "921600"});
    ASSERT_TRUE(current.Ready() && older.Ready());
    const SCliRun run = RunCli(home, {"download", "--all", "--no"});
    EXPECT_EQ(run.exitCode, 0) << Show(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("COM244 VK3550: Not updated: the logger keeps 1.21.\n")))
        << Show(run);
    EXPECT_TRUE(run.out.endsWith(
        QStringLiteral("2 loggers: 1 updated, 1 current, 0 declined, 0 failed, 0 stopped.\n")))
        << Show(run);
    EXPECT_TRUE(current.Stop().contains("frames_received=0\n"));
    EXPECT_TRUE(older.Stop().contains("image_complete=yes\n"));
}

// Detect on a bench says, for each logger, what the carried firmware is and what Download
// would do with it.
TEST(CliDetectAll, SaysWhatDownloadWouldDo)
{
    CCliHome home;
    CSimLogger current(home, {"--model", "VK3550", "--firmware", "1.21", "--port", "246"});
    CSimLogger older(home, {"--model", "VK3400", "--firmware", "1.00", "--port", "247"});
    CSimLogger newer(home, {"--model", "VK3550", "--firmware", "1.30", "--port", "248"});
    ASSERT_TRUE(current.Ready() && older.Ready() && newer.Ready());
    const SCliRun run = RunCli(home, {"detect", "--all"});
    EXPECT_EQ(run.exitCode, 0) << Show(run);
    const struct {
        const char* port;
        const char* row;
    } rows[] = {
        {"COM246", "COM246 +VK3550 +1\\.21 +1\\.21 +nothing \\(current\\) +version read"},
        {"COM247", "COM247 +VK3400 +1\\.00 +\\d\\.\\d\\d +update +version read"},
        {"COM248", "COM248 +VK3550 +1\\.30 +1\\.21 +downgrade \\(asks\\) +version read"},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("\n") + QLatin1String(row.row))))
            << row.port << "\n" << Show(run);
    EXPECT_TRUE(run.out.endsWith(QStringLiteral(
        "3 loggers: 1 current, 1 older than the carried firmware, 1 newer than the carried "
        "firmware, 0 failed, 0 stopped.\n")))
        << Show(run);
}

} // namespace
