// The simulator program on a real pseudo-terminal, talked to as the updater would: plain POSIX
// open and a raw line.

#include "LoggerSimProcess.h"

#include "catalogue/FirmwareImage.h"
#include "catalogue/FrameChain.h"
#include "platform/ConfigPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Bounds the wait for a simulator process to come up or to exit; kReplyTimeoutMs bounds each Read
// that waits for an answer.
constexpr int kStartTimeoutMs = 10000;
constexpr int kReplyTimeoutMs = 3000;

// Starts the simulator in a configuration home of its own; false when it did not come up.
::testing::AssertionResult Started(CLoggerSimProcess& sim, const QStringList& arguments)
{
    QString error;
    // Returning an AssertionResult lets ASSERT_TRUE(Started(...)) print the error that Start
    // reported.
    if (sim.Start(arguments, error))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << qPrintable(error);
}

// The updater's end of the line.
class CRawLine {
public:
    explicit CRawLine(const QString& path)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        if (m_fd < 0)
            return;
        // Raw mode turns off echo and CR and LF translation, so the simulator sees exactly the
        // bytes sent and the test reads exactly what it answers.
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~CRawLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }

    void Send(const QByteArray& bytes, int thenWaitMs = 0)
    {
        // A failed ASSERT here only returns from Send; the failure is recorded and the test goes
        // on.
        ASSERT_EQ(::write(m_fd, bytes.constData(), bytes.size()), bytes.size());
        // The sleep after writing gives the simulator real time to answer before the next step.
        std::this_thread::sleep_for(std::chrono::milliseconds(thenWaitMs));
    }
    // Reads until `count` bytes came or the time ran out.
    QByteArray Read(int count, int timeoutMs = kReplyTimeoutMs)
    {
        QByteArray data;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (data.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            pollfd fd{m_fd, POLLIN, 0};
            // poll gets only the time left before the deadline. A timeout, an error or an expired
            // deadline returns what has arrived so far, which may be empty.
            if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0)
                break;
            char buffer[1024];
            // Reading no more than is still wanted leaves later bytes in the line for the next
            // call.
            const ssize_t n = ::read(m_fd, buffer, std::min<qsizetype>(sizeof buffer, count - data.size()));
            if (n <= 0)
                break;
            data.append(buffer, n);
        }
        return data;
    }
    QByteArray ReadLine()
    {
        QByteArray line;
        // Bytes are read one at a time so nothing past the CR LF is consumed; on a timeout the
        // partial line is returned and the equality check fails on it.
        while (!line.endsWith("\r\n")) {
            const QByteArray byte = Read(1);
            if (byte.isEmpty())
                break;
            line += byte;
        }
        return line;
    }

private:
    int m_fd = -1;
};

TEST(SimProgramTest, RegistersThePortAnswersTheIdentityAndCleansUp)
{
    CLoggerSimProcess sim;
    ASSERT_TRUE(Started(sim, {"--model", "VK3400", "--firmware", "3.93", "--port", "201", "--quiet"}));
    EXPECT_EQ(sim.ComNumber(), 201);
    // The port is registered as a COMn symlink in the port directory, pointing at the
    // pseudo-terminal, with a .name file beside it giving the name the port shows.
    const QString link = PortDirectory() + QStringLiteral("/COM201");
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.DevicePath());
    QFile name(link + QStringLiteral(".name"));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll(), QByteArray("VK3400 USB UART\n"));

    // Twice, as Detect and then Download open the port afresh.
    for (int round = 0; round < 2; ++round) {
        // A new CRawLine each round closes and reopens the device, and the simulator must keep
        // answering.
        CRawLine line(sim.DevicePath());
        ASSERT_TRUE(line.IsOpen());
        line.Send("\r\n", 100);
        line.Send("#", 100);
        line.Send("# 20", 500);
        line.Send("\r");
        // The version in the identity is the one given by --firmware.
        EXPECT_EQ(line.ReadLine(), QByteArray("LOGGER VK3400 SN 10234 VER 3.93\r\n")) << round;
    }

    EXPECT_TRUE(sim.Stop());
    // Stop removes both the symlink and the .name file.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".name")));
}

// Peak resident set of a process in KiB, from /proc; -1 when it cannot be read.
long PeakResidentKiB(qint64 pid)
{
    // This has to run while the process is alive, because its /proc entry goes away when it ends.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A flood of CRs at a slow pace earns ten times its size in prompts. Unbounded, the answer queue
// grew by about 250 MB a second; bounded, the simulator stops reading and the writer is held
// back, as by a slow line.
TEST(SimProgramTest, FloodOnAPacedLineKeepsMemoryBoundedAndIsLoggedOnce)
{
    constexpr int kFloodMs = 3000;
    constexpr long kPeakLimitKiB = 64 * 1024;
    CLoggerSimProcess sim;
    sim.KeepErrors();
    ASSERT_TRUE(Started(sim, {"--model", "VK3400", "--port", "205", "--pace", "9600"}));
    // Non-blocking, so a full pseudo-terminal makes write return short instead of stalling the
    // loop until the deadline.
    const int fd = ::open(QFile::encodeName(sim.DevicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);

    const QByteArray crs(4096, '\r');
    qint64 written = 0;
    char sink[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFloodMs);
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = ::write(fd, crs.constData(), static_cast<size_t>(crs.size()));
        if (n > 0)
            written += n;
        // Draining every answer keeps the return direction from filling up, so any hold-back comes
        // from the simulator's side.
        while (::read(fd, sink, sizeof sink) > 0) {
        }
        pollfd wait{fd, POLLOUT, 0};
        ::poll(&wait, 1, 10);
    }

    // The peak is read before the descriptor is closed and the simulator stopped, while the
    // process still exists.
    const long peakKiB = PeakResidentKiB(sim.ProcessId());
    ::close(fd);
    RecordProperty("peak_resident_kib", static_cast<int>(peakKiB));
    RecordProperty("bytes_written", static_cast<int>(written));
    EXPECT_GT(written, 0);
    EXPECT_GT(peakKiB, 0);
    // The limit is 64 MiB, far below what an unbounded queue reaches during the three seconds of
    // flood.
    EXPECT_LT(peakKiB, kPeakLimitKiB) << "after " << written << " bytes written";
    EXPECT_TRUE(sim.Stop());
    // The hold-back is reported in the error output exactly once for the whole flood, not once per
    // blocked write.
    EXPECT_EQ(sim.Errors().count("wait to go out"), 1);
}

TEST(SimProgramTest, Rs232UnitTakesTheCarriedImageAndReportsIt)
{
    // IsExactFrameChain confirms the image splits into whole frames, so the loop below ends
    // exactly at its last byte.
    const QByteArray image = CarriedImageBytes(130);
    ASSERT_TRUE(IsExactFrameChain(reinterpret_cast<const uint8_t*>(image.constData()),
                                  static_cast<int>(image.size())));
    CLoggerSimProcess sim;
    ASSERT_TRUE(Started(sim, {"--model", "VK3100", "--port", "202", "--quiet"}));
    // The RS232 unit is registered without a .name file.
    EXPECT_FALSE(QFileInfo::exists(PortDirectory() + QStringLiteral("/COM202.name")));

    CRawLine line(sim.DevicePath());
    ASSERT_TRUE(line.IsOpen());
    line.Send("\r\n");
    EXPECT_EQ(line.ReadLine(), QByteArray("VW VK3100 SN 10234\r\n"));
    line.Send("BOOT 1\r\n");
    // Up to 64 bytes of restart chatter are read within 2 s, and the ready byte must be the last
    // of them.
    const QByteArray chatter = line.Read(64, 2000);
    ASSERT_TRUE(chatter.endsWith('B')) << chatter.constData();

    int frames = 0;
    // Stop and wait: each frame goes out only after the previous one was answered with the accept
    // byte. FrameBytesAt gives the length of the frame starting at pos, and a length of zero or
    // less stops the test.
    for (int pos = 0; pos < image.size(); ++frames) {
        const int length = FrameBytesAt(reinterpret_cast<const uint8_t*>(image.constData()),
                                        static_cast<int>(image.size()), pos);
        ASSERT_GT(length, 0) << "frame " << frames;
        line.Send(image.mid(pos, length));
        ASSERT_EQ(line.Read(1), QByteArray(1, '\x11')) << "frame " << frames;
        pos += length;
    }
    // The two zero bytes form the trailing frame that the RS232 unit accepts after the image.
    line.Send(QByteArray(2, '\0'));
    EXPECT_EQ(line.Read(1), QByteArray(1, '\x11'));
    // This gives the unit time to leave the bootloader before it is spoken to as an application
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    line.Send("\r\n");
    EXPECT_EQ(line.ReadLine(), QByteArray("VW VK3100 SN 10234\r\n"));
    line.Send("F\r\n");
    EXPECT_EQ(line.ReadLine(), QByteArray("F,1.73\r\n"));

    EXPECT_TRUE(sim.Stop());
    const QByteArray text = sim.ReadReportText();
    ASSERT_FALSE(text.isEmpty());
    // frames counts the frames the loop sent, so the report must name every one of them as
    // matching.
    EXPECT_TRUE(text.contains("frames_matching=" + QByteArray::number(frames) + "\n")) << text.constData();
    EXPECT_TRUE(text.contains("frames_mismatched=0\n"));
    EXPECT_TRUE(text.contains("trailing_frames=1\n"));
    EXPECT_TRUE(text.contains("image_complete=yes\n"));
    EXPECT_TRUE(text.contains("firmware=1.73\n"));
}

TEST(SimProgramTest, PulledCableHangsUpTheLineAndRemovesTheEntry)
{
    CLoggerSimProcess sim;
    ASSERT_TRUE(Started(sim, {"--model", "VK3400", "--port", "203", "--bootloader", "--unplug-after",
                              "0", "--quiet"}));
    CRawLine line(sim.DevicePath());
    ASSERT_TRUE(line.IsOpen());
    line.Send("B");
    EXPECT_EQ(line.Read(1), QByteArray("B"));
    line.Send(QByteArray::fromHex("0001AA"), 300);
    EXPECT_EQ(line.Read(1, 300), QByteArray()); // no answer: the line has hung up
    // The entries disappear while the process still runs, before Stop.
    EXPECT_FALSE(QFileInfo(PortDirectory() + QStringLiteral("/COM203")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(PortDirectory() + QStringLiteral("/COM203.name")));
    EXPECT_TRUE(sim.Stop());
}

TEST(SimProgramTest, ALivePortEntryIsNotTakenOver)
{
    CLoggerSimProcess first;
    ASSERT_TRUE(Started(first, {"--port", "204", "--quiet"}));
    // The second start must fail, so it is watched as a bare process: its exit code and words.
    QProcess second;
    second.start(QStringLiteral(SIM_PROGRAM_PATH), {"--port", "204", "--quiet"});
    ASSERT_TRUE(second.waitForFinished(kStartTimeoutMs));
    // Exit code 1 marks the start that collided with a registered port, apart from the code 2
    // given for bad arguments.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("already registered"));
    // The failed start leaves the first simulator's entry in place.
    EXPECT_TRUE(QFileInfo(PortDirectory() + QStringLiteral("/COM204")).isSymLink());
}

} // namespace
