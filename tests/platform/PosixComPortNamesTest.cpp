// COM names to Linux device paths: the tty families and the port directory.
#include "TempPortDirectory.h"

#include "platform/ComPortNames.h"

#include <gtest/gtest.h>

namespace {

TEST(ComPortNames, DefaultMappingBothWaysAtTheFamilyEdges)
{
    // Each family holds 32 numbers: COM1 to COM32 are ttyS0 to ttyS31, COM33 to COM64 are ttyUSB0
    // to ttyUSB31, and COM65 to COM96 are ttyACM0 to ttyACM31.
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyS0"},    {32, "/dev/ttyS31"},   {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"},
    };
    for (const auto& [number, path] : cases) {
        EXPECT_EQ(DefaultComDevice(number), QString::fromLatin1(path)) << number;
        // mid(5) drops the leading /dev/, leaving the bare tty name that the reverse mapping
        // takes.
        EXPECT_EQ(DefaultComNumberOfTty(QString::fromLatin1(path).mid(5)), number) << path;
    }
    for (int unmapped : {0, -1, 97, 200})
        EXPECT_TRUE(DefaultComDevice(unmapped).isEmpty()) << unmapped;
    // These are refused: a number past 31, no number, a leading zero, another family, a sign, and
    // a name in a subfolder.
    for (const char* tty : {"ttyS32", "ttyUSB", "ttyACM01", "ttyAMA0", "tty0", "ttyS-1", "pts/0"})
        EXPECT_EQ(DefaultComNumberOfTty(QString::fromLatin1(tty)), 0) << tty;
}

TEST(ComPortNames, PortDirectoryEntryWinsOverTheDefault)
{
    CTempPortDirectory ports;
    // /dev/null is no serial port, yet the entry for COM3 still decides what COM3 resolves to.
    ASSERT_TRUE(ports.Register(3, QStringLiteral("/dev/null")));
    ASSERT_TRUE(ports.Register(4, ports.Path() + QStringLiteral("/unplugged")));

    EXPECT_EQ(ResolveComDevice(QStringLiteral("COM3")), QStringLiteral("/dev/null"));
    // A link to an absent node still decides: the port is missing, not some other device.
    EXPECT_EQ(ResolveComDevice(QStringLiteral("COM4")), ports.Path() + QStringLiteral("/unplugged"));
    // COM40 has no entry, so the default mapping decides: 40 - 33 = 7 in the ttyUSB family.
    EXPECT_EQ(ResolveComDevice(QStringLiteral("\\\\.\\COM40")), QStringLiteral("/dev/ttyUSB7"));
    // 150 is past 96, the last number with a default, and COMX carries no number; both resolve to
    // nothing.
    EXPECT_TRUE(ResolveComDevice(QStringLiteral("COM150")).isEmpty());
    EXPECT_TRUE(ResolveComDevice(QStringLiteral("COMX")).isEmpty());
}

} // namespace
