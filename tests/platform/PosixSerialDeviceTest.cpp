// The termios device on its own: what Open reports, and how reads and writes end.
#include "PtyPair.h"
#include "TempPortDirectory.h"

#include "platform/PosixSerialDevice.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

TEST(PosixSerialDevice, OpenReportsTheFailingStep)
{
    CTempPortDirectory ports;
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    const QString plainFile = ports.Path() + QStringLiteral("/not-a-tty");
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(ports.Register(3, plainFile));
    ASSERT_TRUE(ports.Register(4, ports.Path() + QStringLiteral("/gone")));
    ASSERT_TRUE(ports.Register(5, pty.SlavePath()));

    struct SCase {
        const char* deviceName;
        uint32_t baud;
        int error;
    };
    const SCase cases[] = {
        {"COM3", 115200, ENOTTY},        // not a serial device
        {"COM4", 115200, ENOENT},        // entry points at nothing: unplugged
        {"COM5", 12345, EINVAL},         // no such line speed
        {"LPT1", 115200, ENOENT},        // not a COM name
        {"", 115200, ENOENT},
        {"COM0", 115200, ENOENT},
        {"COM5", 921600, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.deviceName);
        CPosixSerialDevice device;
        EXPECT_EQ(device.Open(QString::fromLatin1(c.deviceName), c.baud), c.error);
        EXPECT_EQ(device.IsOpen(), c.error == 0);
    }
}

TEST(PosixSerialDevice, OpenWithoutPermissionReportsEacces)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    CTempPortDirectory ports;
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    const QString locked = ports.Path() + QStringLiteral("/locked");
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    }
    ASSERT_TRUE(ports.Register(6, locked));
    CPosixSerialDevice device;
    EXPECT_EQ(device.Open(QStringLiteral("COM6"), 115200), EACCES);
}

TEST(PosixSerialDevice, WriteToAStuckLineEndsAtItsTimeout)
{
    CTempPortDirectory ports;
    CPtyPair pty; // nobody reads the master: the line fills up and takes no more
    ASSERT_TRUE(pty.IsValid());
    ASSERT_TRUE(ports.Register(8, pty.SlavePath()));
    CPosixSerialDevice device;
    ASSERT_EQ(device.Open(QStringLiteral("COM8"), 115200), 0);
    ASSERT_TRUE(device.SetTimeouts(SCommTimeouts{0, 0, 0, 0, 100}));

    const std::vector<uint8_t> block(1 << 20, 0x55);
    const auto start = SteadyClock::now();
    const int written = device.Write(block.data(), int(block.size()));
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, int(block.size()));
    EXPECT_LT(elapsedMs, 1000);
}

TEST(PosixSerialDevice, VanishedDeviceFailsWritesAndReadsNothing)
{
    CTempPortDirectory ports;
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    ASSERT_TRUE(ports.Register(9, pty.SlavePath()));
    CPosixSerialDevice device;
    ASSERT_EQ(device.Open(QStringLiteral("COM9"), 921600), 0);
    ASSERT_TRUE(device.SetTimeouts(SCommTimeouts{2000, 2000, 2000, 0, 0}));
    pty.CloseMaster();

    uint8_t buffer[4] = {};
    EXPECT_EQ(device.Read(buffer, 1), 0);
    EXPECT_TRUE(device.HasVanished());
    EXPECT_EQ(device.Read(buffer, 4), 0);
    EXPECT_EQ(device.Write(buffer, 1), -1);
}

TEST(PosixSerialDevice, ClosedDeviceRefusesEverything)
{
    CPosixSerialDevice device;
    uint8_t byte = 0;
    EXPECT_FALSE(device.SetTimeouts(SCommTimeouts{1, 1, 1, 0, 0}));
    EXPECT_EQ(device.Read(&byte, 1), -1);
    EXPECT_EQ(device.Write(&byte, 1), -1);
}

} // namespace
