/*
 * Table-driven tests of ParseCliArguments: each command line is split on single spaces and parsed.
 * Accepted lines are checked field by field against the expected options. Rejected lines must give
 * an error containing a given phrase, on one line. Further tests cover --all collecting repeated
 * RS-232 and USB ports in their given order, and --port beside --usb or --rs232. Help is checked
 * for each command, whose help text must start with that command's usage line.
 */
#include "app/cli/CliOptions.h"

#include <gtest/gtest.h>

namespace {

// SGoodCase is one accepted command line and the options it must produce. An empty trace means no
// trace file is expected.
struct SGoodCase {
    const char* line;
    ECliCommand command;
    std::optional<bool> useUsb;
    // Only checked when useUsb is false, since a port number is meaningful only in RS-232 mode.
    int port;
    EAnswerPolicy answers;
    const char* trace;
};

class GoodArguments : public testing::TestWithParam<SGoodCase> {};

TEST_P(GoodArguments, AreRead)
{
    const SGoodCase& c = GetParam();
    // Splitting on single spaces means there is no quoting, so each table line must use exactly
    // one space between arguments.
    const SCliParseResult result =
        ParseCliArguments(QString::fromLatin1(c.line).split(QLatin1Char(' ')));
    ASSERT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_EQ(result.options.command, c.command);
    EXPECT_EQ(result.options.useUsb, c.useUsb);
    // An empty optional compares unequal to false, so this branch runs only for explicit RS-232
    // cases.
    if (c.useUsb == false) {
        EXPECT_EQ(result.options.rs232Port, c.port);
    }
    EXPECT_EQ(result.options.answers, c.answers);
    EXPECT_EQ(result.options.traceFile, QString::fromLatin1(c.trace));
    // The expected verify flag is derived from the text itself: it is true exactly when the line
    // contains "--verify".
    EXPECT_EQ(result.options.verify, QString::fromLatin1(c.line).contains(QLatin1String("--verify")));
    EXPECT_FALSE(result.options.help);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, GoodArguments,
    testing::Values(
        SGoodCase{"ports", ECliCommand::Ports, std::nullopt, 0, EAnswerPolicy::Ask, ""},
        SGoodCase{"versions", ECliCommand::Versions, std::nullopt, 0, EAnswerPolicy::Ask, ""},
        SGoodCase{"detect", ECliCommand::Detect, std::nullopt, 0, EAnswerPolicy::Ask, ""},
        SGoodCase{"detect --usb", ECliCommand::Detect, true, 0, EAnswerPolicy::Ask, ""},
        SGoodCase{"detect --rs232 12", ECliCommand::Detect, false, 12, EAnswerPolicy::Ask, ""},
        SGoodCase{"detect --rs232=255 --trace t.log", ECliCommand::Detect, false, 255,
                  EAnswerPolicy::Ask, "t.log"},
        SGoodCase{"download --rs232 1 --no", ECliCommand::Download, false, 1, EAnswerPolicy::No, ""},
        SGoodCase{"download --yes --usb --trace=x", ECliCommand::Download, true, 0,
                  EAnswerPolicy::Yes, "x"},
        SGoodCase{"download --verify --rs232 2", ECliCommand::Download, false, 2, EAnswerPolicy::Ask, ""}));

// errorPart is a substring that the parse error must contain, not the whole message.
struct SBadCase {
    const char* line;
    const char* errorPart;
};

class BadArguments : public testing::TestWithParam<SBadCase> {};

TEST_P(BadArguments, GiveOneLineNamingTheFault)
{
    const SBadCase& c = GetParam();
    const QString line = QString::fromLatin1(c.line);
    // An empty line becomes an empty list, not one empty argument, which is how the "a command is
    // missing" case is reached.
    const SCliParseResult result =
        ParseCliArguments(line.isEmpty() ? QStringList() : line.split(QLatin1Char(' ')));
    ASSERT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String(c.errorPart))) << qPrintable(result.error);
    // Errors must be a single line, whatever fault they name.
    EXPECT_FALSE(result.error.contains(QLatin1Char('\n')));
}

// The COM port cases show the accepted range: "0", "256", "4x", "+4", "COM" and "COM0" are all
// rejected, while 1 and 255 pass in the table of good lines.
INSTANTIATE_TEST_SUITE_P(
    Cli, BadArguments,
    testing::Values(SBadCase{"", "a command is missing"},
                    SBadCase{"flash", "unknown command \"flash\""},
                    SBadCase{"detect --rs232", "--rs232 needs a COM port"},
                    SBadCase{"detect --rs232 0", "bad COM port \"0\""},
                    SBadCase{"detect --rs232 256", "bad COM port \"256\""},
                    SBadCase{"detect --rs232 4x", "bad COM port \"4x\""},
                    SBadCase{"detect --rs232 COM", "bad COM port \"COM\""},
                    SBadCase{"detect --rs232 +4", "bad COM port \"+4\""},
                    SBadCase{"detect --port COM0", "bad COM port \"COM0\""},
                    SBadCase{"detect --port", "--port needs a COM port"},
                    SBadCase{"detect --port 3 --port 4", "give --port once"},
                    SBadCase{"detect --rs232 3 --port 4", "--rs232 and --port name different ports"},
                    SBadCase{"download --all --port COM3", "--port takes one logger"},
                    SBadCase{"detect --usb --rs232 3", "give --usb or --rs232 once"},
                    SBadCase{"detect --yes", "unknown option \"--yes\" for detect"},
                    SBadCase{"detect --verify", "unknown option \"--verify\" for detect"},
                    SBadCase{"download --verify=yes", "--verify takes no value"},
                    SBadCase{"download --yes --no", "give --yes or --no once"},
                    SBadCase{"download --trace", "--trace needs a file name"},
                    SBadCase{"ports --usb", "unknown option \"--usb\" for ports"},
                    SBadCase{"versions extra", "unexpected argument \"extra\""},
                    SBadCase{"detect --rs232 3 --rs232 4", "--rs232 is repeated only with --all"},
                    SBadCase{"download --all --usb", "--all finds the USB loggers itself"},
                    SBadCase{"download --all --trace t", "--trace takes one logger"},
                    SBadCase{"download --usb-port COM3", "--usb-port goes with --all"},
                    SBadCase{"download --all --usb-port x3", "bad COM port \"x3\""},
                    SBadCase{"download --all --rs232 3 --rs232 3", "COM3 is given twice"},
                    SBadCase{"ports --all", "unknown option \"--all\" for ports"}));

// --rs232 may come before --all, and "=" and space forms may mix. Repeats are collected instead of
// being rejected.
TEST(CliFleetArguments, CollectRepeatedPortsInOrder)
{
    const SCliParseResult result = ParseCliArguments(QStringLiteral(
        "download --rs232 7 --all --usb-port COM201 --rs232=5 --usb-port=com33 --json --no --verify")
                                                         .split(QLatin1Char(' ')));
    ASSERT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_TRUE(result.options.all);
    EXPECT_TRUE(result.options.json);
    // With --all no single transport is chosen, so useUsb stays empty.
    EXPECT_FALSE(result.options.useUsb.has_value());
    EXPECT_EQ(result.options.fleetRs232Ports, (QList<int>{7, 5}));
    // "COM201" and lower-case "com33" both reduce to their numbers, kept in the order given.
    EXPECT_EQ(result.options.fleetUsbPorts, (QList<int>{201, 33}));
    EXPECT_EQ(result.options.answers, EAnswerPolicy::No);
    EXPECT_TRUE(result.options.verify);
}

// --port chooses the logger in either mode; --rs232 takes the name `ports` prints.
TEST(CliPortArguments, NameOneLoggerInEitherMode)
{
    // rs232Port and port are separate fields: --rs232 fills the first and --port the second, and 0
    // stands where the option is absent.
    struct SCase {
        const char* line;
        std::optional<bool> useUsb;
        int rs232Port;
        int port;
    };
    // "--port 7" alone leaves useUsb empty, while "--rs232=com5 --port 5" is accepted because both
    // name the same port.
    const SCase cases[] = {
        {"detect --usb --port COM201", true, 0, 201},
        {"detect --port 7", std::nullopt, 0, 7},
        {"download --port=com12 --yes", std::nullopt, 0, 12},
        {"detect --rs232 COM201", false, 201, 0},
        {"detect --rs232=com5 --port 5", false, 5, 5},
    };
    for (const SCase& c : cases) {
        const SCliParseResult result =
            ParseCliArguments(QString::fromLatin1(c.line).split(QLatin1Char(' ')));
        ASSERT_TRUE(result.ok) << c.line << ": " << qPrintable(result.error);
        EXPECT_EQ(result.options.useUsb, c.useUsb) << c.line;
        EXPECT_EQ(result.options.rs232Port, c.rs232Port) << c.line;
        EXPECT_EQ(result.options.port, c.port) << c.line;
    }
}

TEST(CliHelp, IsAskedForPerCommand)
{
    for (const char* command : {"ports", "detect", "download", "versions"}) {
        const SCliParseResult result =
            ParseCliArguments({QString::fromLatin1(command), QStringLiteral("--help")});
        ASSERT_TRUE(result.ok) << command;
        EXPECT_TRUE(result.options.help);
        // The help text is chosen by the parsed command, so each command has its own usage line.
        EXPECT_TRUE(CliHelpText(result.options.command)
                        .startsWith(QStringLiteral("Usage: tarnwick-cli ") + QLatin1String(command)))
            << command;
    }
    // --help with no command still parses successfully and leaves the command as None.
    const SCliParseResult general = ParseCliArguments({QStringLiteral("--help")});
    ASSERT_TRUE(general.ok);
    EXPECT_EQ(general.options.command, ECliCommand::None);
}

} // namespace
