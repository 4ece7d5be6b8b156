// COM names to device paths.
#include "TempPortDirectory.h"

#include "platform/ComPortNames.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ComPortNames, NumberOfAcceptsOnlyComNames)
{
    const std::pair<const char*, int> cases[] = {
        {"COM7", 7},     {"\\\\.\\COM12", 12}, {"com3", 3},   {"COM200", 200},
        {"COM0", 0},     {"COM", 0},           {"COM-1", 0},  {"COM7x", 0},
        {"COM 7", 0},    {"LPT1", 0},          {"", 0},       {"\\\\.\\LPT1", 0},
        {"COM9999999999", 0},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(ComNumberOf(QString::fromLatin1(name)), number) << name;
}

TEST(ComPortNames, DefaultMappingBothWaysAtTheFamilyEdges)
{
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyS0"},    {32, "/dev/ttyS31"},   {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"},
    };
    for (const auto& [number, path] : cases) {
        EXPECT_EQ(DefaultComDevice(number), QString::fromLatin1(path)) << number;
        EXPECT_EQ(DefaultComNumberOfTty(QString::fromLatin1(path).mid(5)), number) << path;
    }
    for (int unmapped : {0, -1, 97, 200})
        EXPECT_TRUE(DefaultComDevice(unmapped).isEmpty()) << unmapped;
    for (const char* tty : {"ttyS32", "ttyUSB", "ttyACM01", "ttyAMA0", "tty0", "ttyS-1", "pts/0"})
        EXPECT_EQ(DefaultComNumberOfTty(QString::fromLatin1(tty)), 0) << tty;
}

TEST(ComPortNames, PortDirectoryEntryWinsOverTheDefault)
{
    CTempPortDirectory ports;
    ASSERT_TRUE(ports.Register(3, QStringLiteral("/dev/null")));
    ASSERT_TRUE(ports.Register(4, ports.Path() + QStringLiteral("/unplugged")));

    EXPECT_EQ(ResolveComDevice(QStringLiteral("COM3")), QStringLiteral("/dev/null"));
    // A link to an absent node still decides: the port is missing, not some other device.
    EXPECT_EQ(ResolveComDevice(QStringLiteral("COM4")), ports.Path() + QStringLiteral("/unplugged"));
    EXPECT_EQ(ResolveComDevice(QStringLiteral("\\\\.\\COM40")), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_TRUE(ResolveComDevice(QStringLiteral("COM150")).isEmpty());
    EXPECT_TRUE(ResolveComDevice(QStringLiteral("COMX")).isEmpty());
}

} // namespace
