/*
 * Tests CSerialTrace and CTracingSerialDevice. CSerialTrace writes a timed text record of serial
 * traffic, and CTracingSerialDevice wraps another ISerialDevice, passes each call through to it
 * and notes the call in the trace. Each trace line holds the milliseconds since the trace was
 * made, right-aligned in eight columns, then a mark: = for open and close, > for bytes written, <
 * for bytes read. After the mark come the bytes in hex and a text column between bars. The tests
 * read the file back after the device is closed or the trace is flushed.
 */
#include "app/cli/SerialTrace.h"

#include "TempPortDirectory.h"
#include "VirtualClock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// A device that answers reads from a queue of byte strings and keeps what was written.
class CQueuedDevice final : public ISerialDevice {
public:
    // Each Read takes the next queued string, so a queued empty string stands for a read that got
    // nothing.
    std::deque<QByteArray> reads;
    QByteArray written;
    ESerialResult openResult = ESerialResult::Ok;
    bool open = false;

    ESerialResult Open(const QString&, uint32_t) override
    {
        // open becomes true only when openResult is Ok, so a refused open leaves IsOpen false.
        open = openResult == ESerialResult::Ok;
        return openResult;
    }
    bool SetTimeouts(const SCommTimeouts&) override { return true; }
    SSerialIo Read(uint8_t* buffer, int len) override
    {
        if (reads.empty())
            return {ESerialResult::TimedOut, 0};
        QByteArray next = reads.front();
        reads.pop_front();
        const int count = std::min(len, static_cast<int>(next.size()));
        std::memcpy(buffer, next.constData(), static_cast<size_t>(count));
        // A read that gets fewer bytes than asked reports TimedOut together with the bytes it did
        // get. Bytes beyond len are dropped.
        return {count == len ? ESerialResult::Ok : ESerialResult::TimedOut, count};
    }
    SSerialIo Write(const uint8_t* data, int len) override
    {
        written.append(reinterpret_cast<const char*>(data), len);
        return {ESerialResult::Ok, len};
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool HasVanished() const override { return false; }
};

class SerialTraceTest : public testing::Test {
protected:
    QString Trace()
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir m_dir;
    // m_dir is declared first, so it exists when this path is built inside it.
    QString m_path = m_dir.filePath(QStringLiteral("trace.txt"));
    // The clock starts at 5000, but trace times count from when the trace is made, so the first
    // entries read 3 and 0, not 5003 and 5000.
    CVirtualClock m_clock{5000};
};

TEST_F(SerialTraceTest, WritesBothDirectionsWithTimeAndPassesEverythingThrough)
{
    CTempPortDirectory ports;
    // Port 7 is registered against this device path, which the open line then shows in brackets.
    ASSERT_TRUE(ports.Register(7, QStringLiteral("/dev/pts/77")));
    CSerialTrace trace(m_clock);
    QString error;
    ASSERT_TRUE(trace.Open(m_path, error)) << qPrintable(error);
    auto owned = std::make_unique<CQueuedDevice>();
    CQueuedDevice& inner = *owned;
    // The factory's devices come wrapped in a tracing device. The lambda moves `owned` out, so the
    // factory is good for one call only.
    SerialDeviceFactory factory =
        TracingDeviceFactory([&owned]() -> std::unique_ptr<ISerialDevice> { return std::move(owned); },
                             trace);
    std::unique_ptr<ISerialDevice> device = factory();

    // 3 ms after the trace was made, so both the open and the write are stamped 3.
    m_clock.Advance(3);
    ASSERT_EQ(device->Open(QStringLiteral("COM7"), 115200), ESerialResult::Ok);
    const uint8_t command[] = {'F', '\r', '\n'};
    EXPECT_EQ(device->Write(command, 3).count, 3);
    m_clock.Advance(100);
    // Four reads: "F," and "1.11" both arrive at 103 and join into one line, an empty read adds
    // nothing, and a carriage return one millisecond later starts a new line.
    inner.reads = {QByteArray("F,"), QByteArray("1.11"), QByteArray(), QByteArray("\r")};
    uint8_t buffer[8] = {};
    EXPECT_EQ(device->Read(buffer, 2).count, 2);
    EXPECT_EQ(device->Read(buffer, 8).count, 4); // same millisecond, same direction: one line
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "1.11");
    EXPECT_EQ(device->Read(buffer, 8).count, 0); // nothing came: no line
    m_clock.Advance(1);
    // A new millisecond starts a new trace line even in the same direction.
    EXPECT_EQ(device->Read(buffer, 1).count, 1);
    device->Close();

    // The wrapper passed the written bytes on to the inner device unchanged.
    EXPECT_EQ(inner.written, QByteArray("F\r\n"));
    // The port entry's target is the device the port opened on this system.
    EXPECT_EQ(Trace(), QStringLiteral("       3 = open COM7 (/dev/pts/77) 115200 baud: ok\n"
                                      "       3 > 46 0D 0A  |F\\r\\n|\n"
                                      "     103 < 46 2C 31 2E 31 31  |F,1.11|\n"
                                      "     104 < 0D  |\\r|\n"
                                      "     104 = close\n"));
}

TEST_F(SerialTraceTest, LongRunsAreCutIntoLinesAndAFailedOpenIsNoted)
{
    CTempPortDirectory ports; // empty: the default device of the number
    CSerialTrace trace(m_clock);
    QString error;
    ASSERT_TRUE(trace.Open(m_path, error));
    auto inner = std::make_unique<CQueuedDevice>();
    inner->openResult = ESerialResult::Busy;
    CTracingSerialDevice device(std::move(inner), trace);
    // The Windows device-name form \\.\COM12 is shown as COM12. With nothing registered, port 12
    // maps to /dev/ttyS11, one below its number.
    EXPECT_EQ(device.Open(QStringLiteral("\\\\.\\COM12"), 921600), ESerialResult::Busy);
    // The byte 0x11 is a control byte, so the text column is all dots, and kBytesPerLine + 2 bytes
    // need two lines.
    QByteArray frame(CSerialTrace::kBytesPerLine + 2, '\x11');
    EXPECT_EQ(device.Write(reinterpret_cast<const uint8_t*>(frame.constData()),
                           static_cast<int>(frame.size())).count,
              frame.size());
    // Flush writes out the line still being gathered, the two bytes past the full line.
    trace.Flush();

    const QStringList lines = Trace().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("       0 = open COM12 (/dev/ttyS11) 921600 baud: ")));
    // The open line ends with the outcome Busy gave, not with ok.
    EXPECT_NE(lines[0], QStringLiteral("       0 = open COM12 (/dev/ttyS11) 921600 baud: ok"));
    // A full line holds kBytesPerLine bytes, and the rest starts a new line with the same time and
    // direction.
    EXPECT_EQ(lines[1], QStringLiteral("       0 > ") + QStringList(CSerialTrace::kBytesPerLine, QStringLiteral("11")).join(QLatin1Char(' ')) +
                            QStringLiteral("  |") + QString(CSerialTrace::kBytesPerLine, QLatin1Char('.')) + QLatin1Char('|'));
    EXPECT_EQ(lines[2], QStringLiteral("       0 > 11 11  |..|"));
}

// Every byte keeps its place in the text column, and nothing in it can act on a terminal that
// shows the trace: control bytes, DEL and bytes past ASCII are dots, and a backslash is doubled
// so that a logger's "\r" cannot pass for a CR.
TEST_F(SerialTraceTest, TextColumnShowsEachByteSafely)
{
    const struct {
        QByteArray bytes;
        const char* hex;
        const char* text;
    } cases[] = {
        {"BOOT 1\r\n", "42 4F 4F 54 20 31 0D 0A", "BOOT 1\\r\\n"},
        {QByteArray("\x00\x11\x1B[2J", 6), "00 11 1B 5B 32 4A", "...[2J"},
        {"\x7F\x80\xFF\t", "7F 80 FF 09", "...."},
        {"a\\r|\"~ ", "61 5C 72 7C 22 7E 20", "a\\\\r|\"~ "},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh clock and trace on the same path, and expects only its own line,
        // so Open starts the file empty.
        CVirtualClock clock;
        CSerialTrace trace(clock);
        QString error;
        ASSERT_TRUE(trace.Open(m_path, error)) << qPrintable(error);
        trace.Received(reinterpret_cast<const uint8_t*>(c.bytes.constData()), static_cast<int>(c.bytes.size()));
        trace.Flush();
        EXPECT_EQ(Trace(), QStringLiteral("       0 < %1  |%2|\n").arg(QLatin1String(c.hex), QLatin1String(c.text)))
            << c.hex;
    }
}

TEST_F(SerialTraceTest, UnwritableFileIsRefusedWithItsReason)
{
    CSerialTrace trace(m_clock);
    QString error;
    // The folder "missing" does not exist, so the file cannot be created and Open must say why.
    EXPECT_FALSE(trace.Open(m_dir.filePath(QStringLiteral("missing/trace.txt")), error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
