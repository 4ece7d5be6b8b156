// CCommPort with the real termios device on pseudo-terminals, the test holding the master side.
#include "PtyPair.h"
#include "TempPortDirectory.h"

#include "link/CommPort.h"
#include "platform/PosixSerialDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

long long MsSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

class CommPortOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.IsValid());
        ASSERT_TRUE(m_ports.Register(kComNumber, m_pty.SlavePath()));
    }

    bool OpenPort(CCommPort& port, uint32_t baud = 115200)
    {
        return port.Open(ComDeviceName(kComNumber), baud);
    }

    static constexpr int kComNumber = 7;
    CTempPortDirectory m_ports;
    CPtyPair m_pty;
};

TEST(CommPortNames, OpensTheRegisteredDeviceUnderBothNameForms)
{
    struct SCase {
        int comNumber;
        const char* deviceName;
    };
    const SCase cases[] = {{7, "COM7"}, {9, "COM9"}, {10, "\\\\.\\COM10"}, {12, "\\\\.\\COM12"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.deviceName);
        CTempPortDirectory ports;
        CPtyPair pty;
        ASSERT_TRUE(pty.IsValid());
        ASSERT_TRUE(ports.Register(c.comNumber, pty.SlavePath()));
        EXPECT_EQ(ComDeviceName(c.comNumber), QString::fromLatin1(c.deviceName));

        CCommPort port(PosixSerialDeviceFactory());
        ASSERT_TRUE(port.Open(QString::fromLatin1(c.deviceName), 921600));
        EXPECT_EQ(port.LastOpenError(), ESerialResult::Ok);
        port.WriteByte('x');
        EXPECT_EQ(pty.ReadUpTo(1), QByteArray("x"));
    }
}

TEST_F(CommPortOnPty, SecondOpenOfTheSameDeviceFailsAsBusy)
{
    CCommPort first(PosixSerialDeviceFactory());
    ASSERT_TRUE(OpenPort(first));

    CCommPort second(PosixSerialDeviceFactory());
    EXPECT_FALSE(OpenPort(second));
    EXPECT_EQ(second.LastOpenError(), ESerialResult::Busy);
    EXPECT_FALSE(second.IsOpen());
    uint8_t byte = 0;
    EXPECT_FALSE(second.ReadByte(byte));

    // The holder is unaffected, and once it lets go the device can be opened again.
    first.WriteByte('A');
    EXPECT_EQ(m_pty.ReadUpTo(1), QByteArray("A"));
    first.Close();
    EXPECT_TRUE(OpenPort(second));
    second.Close();

    // No exclusive mark may outlive the port: the tty stays alive while the other end is
    // open, and the mark would refuse every later open by an ordinary user.
    const int observer = ::open(m_pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
    int exclusive = -1;
    EXPECT_EQ(::ioctl(observer, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(observer);
}

TEST_F(CommPortOnPty, OpenOnAnOpenPortFailsAndKeepsTheDevice)
{
    CCommPort port(PosixSerialDeviceFactory());
    ASSERT_TRUE(OpenPort(port));
    EXPECT_FALSE(OpenPort(port));
    EXPECT_TRUE(port.IsOpen());
    port.WriteByte('k');
    EXPECT_EQ(m_pty.ReadUpTo(1), QByteArray("k"));
}

TEST_F(CommPortOnPty, LineIsRaw8N1WithoutFlowControlAtTheRequestedBaud)
{
    const std::pair<uint32_t, speed_t> bauds[] = {{115200, B115200}, {921600, B921600}};
    for (const auto& [baud, speed] : bauds) {
        SCOPED_TRACE(baud);
        CCommPort port(PosixSerialDeviceFactory());
        ASSERT_TRUE(OpenPort(port, baud));

        // On Linux the master reports the slave's settings: what the port left on the line.
        termios tio{};
        ASSERT_EQ(::tcgetattr(m_pty.Master(), &tio), 0);
        EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        EXPECT_NE(tio.c_cflag & CREAD, tcflag_t(0));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK),
                  tcflag_t(0));
        EXPECT_EQ(tio.c_oflag & OPOST, tcflag_t(0));
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
        EXPECT_EQ(::cfgetospeed(&tio), speed);
        EXPECT_EQ(::cfgetispeed(&tio), speed);
    }
}

TEST_F(CommPortOnPty, EveryByteValuePassesUntouchedBothWays)
{
    // All 256 values, so that no flow-control, line-ending or parity handling can hide: 0x11
    // and 0x13 among them are acknowledgements on this line, never XON/XOFF.
    QByteArray allValues;
    for (int value = 0; value < 256; ++value)
        allValues.append(char(value));
    allValues.append("\x11\x13\r\n\x11", 5);

    CCommPort port(PosixSerialDeviceFactory());
    ASSERT_TRUE(OpenPort(port));

    port.Write(reinterpret_cast<const uint8_t*>(allValues.constData()), int(allValues.size()));
    EXPECT_EQ(m_pty.ReadUpTo(allValues.size()), allValues);

    ASSERT_TRUE(m_pty.WriteAll(allValues));
    QByteArray received;
    uint8_t byte = 0;
    while (received.size() < allValues.size() && port.ReadByte(byte))
        received.append(char(byte));
    EXPECT_EQ(received, allValues);
}

TEST_F(CommPortOnPty, LargeWriteArrivesWholeAndInOrder)
{
    // Far more than the pseudo-terminal buffers: the write has to wait for room repeatedly.
    QByteArray block;
    for (int i = 0; i < 200000; ++i)
        block.append(char((i * 7 + i / 251) & 0xFF));

    CCommPort port(PosixSerialDeviceFactory());
    ASSERT_TRUE(OpenPort(port));
    QByteArray received;
    std::thread reader([&] { received = m_pty.ReadUpTo(block.size()); });
    port.Write(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()));
    reader.join();
    EXPECT_EQ(received.size(), block.size());
    EXPECT_TRUE(received == block);
}

TEST_F(CommPortOnPty, ShortTimeoutReadWithNothingPendingGivesUpAtOnce)
{
    CCommPort port(PosixSerialDeviceFactory());
    ASSERT_TRUE(OpenPort(port));
    ASSERT_TRUE(port.SetTimeouts(ShortTimeouts));

    uint8_t byte = 0;
    const auto start = SteadyClock::now();
    EXPECT_FALSE(port.ReadByte(byte));
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 1);
    EXPECT_LT(elapsed, 100); // about 2 ms; the slack is for a busy machine, not the 4000 ms default
}

TEST_F(CommPortOnPty, ReadReturnsAsSoonAsAByteIsThere)
{
    CCommPort port(PosixSerialDeviceFactory());
    ASSERT_TRUE(OpenPort(port)); // the open default: 4000 ms for one byte

    uint8_t byte = 0;
    const auto start = SteadyClock::now();
    std::thread logger([&] { m_pty.WriteAll(QByteArray("B")); });
    const bool got = port.ReadByte(byte);
    logger.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(byte, 'B');
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(CommPortOnPty, VanishedDeviceReadsAsNoByteAtOnce)
{
    CCommPort port(PosixSerialDeviceFactory());
    ASSERT_TRUE(OpenPort(port)); // reads would otherwise wait 4000 ms each
    m_pty.CloseMaster();

    uint8_t byte = 0;
    const auto start = SteadyClock::now();
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(port.ReadByte(byte));
    port.WriteByte(0x11);
    EXPECT_LT(MsSince(start), 500);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

} // namespace
