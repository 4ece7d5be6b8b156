/*
 * Checks ParseSimArguments, which turns the simulator's command line into a result holding either
 * the options and SSimConfig to run with, or a message and an exit code. Parse supplies the
 * program name as the first argument, so each test passes only the switches. The tests pin the
 * defaults, where each switch lands in the configuration, which inputs are refused with exit code
 * 2, and that --help ends with exit code 0 and the usage text.
 */
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

namespace {

SSimParseResult Parse(QStringList arguments)
{
    // The first element stands for the program name, as in argv, and the switches follow it.
    arguments.prepend(QStringLiteral("tarnwick-loggersim"));
    return ParseSimArguments(arguments);
}

TEST(SimOptionsTest, DefaultsPlayAnOutdatedVk3400OnCom200)
{
    const SSimParseResult result = Parse({});
    ASSERT_TRUE(result.ok) << qPrintable(result.message);
    EXPECT_EQ(result.options.modelName, QStringLiteral("VK3400"));
    EXPECT_EQ(result.options.comNumber, 200);
    // A default firmware below 4.03 keeps an update pending, so the simulator with no switches can
    // run through a full upload.
    EXPECT_LT(result.options.config.firmwareVersion, result.options.config.newFirmwareVersion);
    EXPECT_FLOAT_EQ(result.options.config.newFirmwareVersion, 4.03f);
    EXPECT_TRUE(result.options.config.hasBootloader);
    EXPECT_FALSE(result.options.config.startInBootloader);
}

TEST(SimOptionsTest, ReadsEverySwitch)
{
    // The model name is matched without regard to case: "grdx g" gives code 13, and the name is
    // reported as "GRDX G".
    const SSimParseResult result = Parse({"--model", "grdx g", "--firmware", "3.04", "--port", "7",
                                          "--bootloader", "--reject-first", "3", "--silent-after",
                                          "10", "--unplug-after", "12", "--pace", "115200",
                                          "--garble-stage", "ack", "--noise", "--long-line",
                                          "--report", "/tmp/r.txt", "--quiet"});
    ASSERT_TRUE(result.ok) << qPrintable(result.message);
    const SSimConfig& config = result.options.config;
    EXPECT_EQ(config.modelCode, 13);
    EXPECT_EQ(result.options.modelName, QStringLiteral("GRDX G"));
    EXPECT_FLOAT_EQ(config.firmwareVersion, 3.04f);
    EXPECT_EQ(result.options.comNumber, 7);
    EXPECT_TRUE(config.startInBootloader);
    EXPECT_EQ(config.paceBaud, 115200);
    // The older switches are faults of the one vocabulary.
    QStringList faults;
    for (const SStageFault& fault : config.faults)
        faults << StageFaultName(fault);
    // The faults come out in a fixed order (unplug, silence, reject, garble, noise, long-line),
    // not in the order the switches were given; --garble-stage ack becomes garble@every-frame.
    EXPECT_EQ(faults, QStringList({"unplug@after-12-frames", "silence@after-10-frames",
                                   "reject@first-frame*3", "garble@every-frame", "noise@any",
                                   "long-line@any"}));
    EXPECT_EQ(result.options.reportPath, QStringLiteral("/tmp/r.txt"));
    EXPECT_TRUE(result.options.quiet);
}

TEST(SimOptionsTest, BadArgumentsAreRefusedWithExitCode2)
{
    // Ports 0 and 256 are refused, the two bootloader switches contradict each other, and fault
    // names with an unknown stage or a count on garble are refused.
    const QStringList cases[] = {
        {"--model", "VK9999"},
        {"--firmware", "abc"},
        {"--firmware", "-1"},
        {"--port", "0"},
        {"--port", "256"},
        {"--reject-first", "-2"},
        {"--pace", "0"},
        {"--garble-stage", "everything"},
        {"--fault", "silence@nowhere"},
        {"--fault", "garble@identity*2"},
        {"--bootloader", "--no-bootloader"},
        {"--frobnicate"},
        {"stray"},
    };
    for (const QStringList& arguments : cases) {
        const SSimParseResult result = Parse(arguments);
        EXPECT_FALSE(result.ok) << qPrintable(arguments.join(' '));
        EXPECT_EQ(result.exitCode, 2) << qPrintable(arguments.join(' '));
        EXPECT_FALSE(result.message.isEmpty());
    }
}

TEST(SimOptionsTest, HelpListsEveryOption)
{
    const SSimParseResult result = Parse({"--help"});
    // --help is not an error, yet ok is false so nothing runs; the exit code is 0 and the message
    // carries the usage text.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.exitCode, 0);
    for (const char* option : {"--model", "--firmware", "--port", "--bootloader", "--no-bootloader",
                               "--reject-first", "--silent-after", "--unplug-after", "--pace",
                               "--garble-stage", "--noise", "--long-line", "--report", "--quiet"})
        EXPECT_TRUE(result.message.contains(QLatin1String(option))) << option;
}

} // namespace
