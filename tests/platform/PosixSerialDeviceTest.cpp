// The termios device on its own: what Open reports, and how reads and writes end.
#include "PtyPair.h"
#include "TempPortDirectory.h"

#include "platform/PosixSerialDevice.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <termios.h>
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
    // Terminals that are no serial ports: the user's own, and the master side of the
    // pseudo-terminals; protocol bytes would land on a screen or in another program.
    ASSERT_TRUE(ports.Register(6, QStringLiteral("/dev/tty")));
    ASSERT_TRUE(ports.Register(7, QStringLiteral("/dev/ptmx")));

    struct SCase {
        const char* deviceName;
        uint32_t baud;
        ESerialResult result;
    };
    const SCase cases[] = {
        {"COM3", 115200, ESerialResult::NotSerial}, // not a serial device
        {"COM4", 115200, ESerialResult::NoDevice},  // entry points at nothing: unplugged
        {"COM5", 12345, ESerialResult::IoError},    // no such line speed
        {"LPT1", 115200, ESerialResult::NoDevice},  // not a COM name
        {"", 115200, ESerialResult::NoDevice},
        {"COM0", 115200, ESerialResult::NoDevice},
        {"COM5", 921600, ESerialResult::Ok},
        {"COM6", 115200, ESerialResult::NotSerial},
        {"COM7", 115200, ESerialResult::NotSerial},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.deviceName);
        CPosixSerialDevice device;
        EXPECT_EQ(device.Open(QString::fromLatin1(c.deviceName), c.baud), c.result);
        EXPECT_EQ(device.IsOpen(), c.result == ESerialResult::Ok);
    }
}

// termios as the test sets it on the other side: the fields a program would notice.
bool SameLineSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b) && a.c_cc[VMIN] == b.c_cc[VMIN] &&
           a.c_cc[VTIME] == b.c_cc[VTIME] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

// Whatever the line was set to before the updater opened it comes back when it closes it: a
// terminal is not left raw and without echo, a line not at another speed.
TEST(PosixSerialDevice, CloseGivesBackTheLineSettingsFoundAtOpen)
{
    const struct {
        const char* what;
        std::function<void(termios&)> set;
        uint32_t baud;
    } cases[] = {
        {"a terminal with echo and line editing",
         [](termios& t) {
             t.c_lflag |= ECHO | ICANON | ISIG;
             t.c_iflag |= ICRNL | IXON;
             t.c_oflag |= OPOST | ONLCR;
             ::cfsetspeed(&t, B38400);
         },
         921600},
        {"a raw line at 9600, 7 bits, even parity",
         [](termios& t) {
             ::cfmakeraw(&t);
             t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
             t.c_cc[VMIN] = 0;
             t.c_cc[VTIME] = 5;
             ::cfsetspeed(&t, B9600);
         },
         115200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTempPortDirectory ports;
        CPtyPair pty;
        ASSERT_TRUE(pty.IsValid());
        ASSERT_TRUE(ports.Register(5, pty.SlavePath()));
        // The test's own hold of the line, as another program would have it.
        const int other = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(other, 0);
        termios before{};
        ASSERT_EQ(::tcgetattr(other, &before), 0);
        c.set(before);
        ASSERT_EQ(::tcsetattr(other, TCSANOW, &before), 0);
        ASSERT_EQ(::tcgetattr(other, &before), 0);

        CPosixSerialDevice device;
        ASSERT_EQ(device.Open(QStringLiteral("COM5"), c.baud), ESerialResult::Ok);
        termios during{};
        ASSERT_EQ(::tcgetattr(other, &during), 0);
        EXPECT_FALSE(SameLineSettings(during, before)) << "the open sets the line up raw";
        device.Close();

        termios after{};
        ASSERT_EQ(::tcgetattr(other, &after), 0);
        EXPECT_TRUE(SameLineSettings(after, before));
        ::close(other);
    }
}

TEST(PosixSerialDevice, OpenWithoutPermissionReportsNoAccess)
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
    EXPECT_EQ(device.Open(QStringLiteral("COM6"), 115200), ESerialResult::NoAccess);
}

TEST(PosixSerialDevice, WriteToAStuckLineEndsAtItsTimeout)
{
    CTempPortDirectory ports;
    CPtyPair pty; // nobody reads the master: the line fills up and takes no more
    ASSERT_TRUE(pty.IsValid());
    ASSERT_TRUE(ports.Register(8, pty.SlavePath()));
    CPosixSerialDevice device;
    ASSERT_EQ(device.Open(QStringLiteral("COM8"), 115200), ESerialResult::Ok);
    ASSERT_TRUE(device.SetTimeouts(SCommTimeouts{0, 0, 0, 0, 100}));

    const std::vector<uint8_t> block(1 << 20, 0x55);
    const auto start = SteadyClock::now();
    const SSerialIo written = device.Write(block.data(), int(block.size()));
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
    EXPECT_EQ(written.result, ESerialResult::TimedOut);
    EXPECT_GT(written.count, 0);
    EXPECT_LT(written.count, int(block.size()));
    EXPECT_LT(elapsedMs, 1000);
}

// The device open on a pseudo-terminal whose master side the test holds as the logger.
class OpenPosixSerialDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.IsValid());
        ASSERT_TRUE(m_ports.Register(9, m_pty.SlavePath()));
        ASSERT_EQ(m_device.Open(QStringLiteral("COM9"), 921600), ESerialResult::Ok);
    }

    CTempPortDirectory m_ports;
    CPtyPair m_pty;
    CPosixSerialDevice m_device;
};

// How each read ends tells a quiet line from a vanished device: both bring no byte, only one
// of them is worth waiting on again.
TEST_F(OpenPosixSerialDevice, ReadsSayWhetherTheLineWasQuietOrTheDeviceWentAway)
{
    ASSERT_TRUE(m_device.SetTimeouts(SCommTimeouts{1, 1, 1, 0, 0}));
    uint8_t buffer[4] = {};
    const SSerialIo quiet = m_device.Read(buffer, 1);
    EXPECT_EQ(quiet.result, ESerialResult::TimedOut);
    EXPECT_EQ(quiet.count, 0);
    EXPECT_FALSE(m_device.HasVanished());

    ASSERT_TRUE(m_device.SetTimeouts(SCommTimeouts{50, 50, 50, 0, 0})); // 250 ms for 4 bytes
    ASSERT_TRUE(m_pty.WriteAll(QByteArray("AB")));
    const SSerialIo partial = m_device.Read(buffer, 4);
    EXPECT_EQ(partial.result, ESerialResult::TimedOut);
    EXPECT_EQ(partial.count, 2);
    const SSerialIo whole = m_device.Write(buffer, 2);
    EXPECT_EQ(whole.result, ESerialResult::Ok);
    EXPECT_EQ(whole.count, 2);
}

TEST_F(OpenPosixSerialDevice, VanishedDeviceFailsWritesAndReadsNothing)
{
    ASSERT_TRUE(m_device.SetTimeouts(SCommTimeouts{2000, 2000, 2000, 0, 0}));
    m_pty.CloseMaster();

    uint8_t buffer[4] = {};
    const auto start = SteadyClock::now();
    const SSerialIo first = m_device.Read(buffer, 1);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(first.result, ESerialResult::Gone);
    EXPECT_TRUE(m_device.HasVanished());
    const SSerialIo again = m_device.Read(buffer, 4);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(again.result, ESerialResult::Gone);
    EXPECT_EQ(m_device.Write(buffer, 1).result, ESerialResult::Gone);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count(),
              1000); // not the 4000 ms two reads would wait on a quiet line

    m_device.Close();
    EXPECT_FALSE(m_device.HasVanished());
}

TEST(PosixSerialDevice, ClosedDeviceRefusesEverything)
{
    CPosixSerialDevice device;
    uint8_t byte = 0;
    EXPECT_FALSE(device.SetTimeouts(SCommTimeouts{1, 1, 1, 0, 0}));
    EXPECT_EQ(device.Read(&byte, 1).result, ESerialResult::NoDevice);
    EXPECT_EQ(device.Write(&byte, 1).result, ESerialResult::NoDevice);
}

} // namespace
