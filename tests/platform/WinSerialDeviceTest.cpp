// The Win32 COM device: against the Linux simulator through a Wine COM port (open, identity
// exchange, read time-outs, a vanishing logger), against ports that are none, and the meaning
// of each Win32 error.
#include "WineLoggerSim.h"

#include "platform/WinSerialDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a logger's line may take to come, on a busy 2-core machine under Wine.
constexpr uint32_t kLineLimitMs = 3000;
// Each read of a line waits at most this long for its next byte.
constexpr uint32_t kByteWaitMs = 200;
// When the simulator is killed under a waiting read.
constexpr auto kKillDelay = std::chrono::milliseconds(300);

long long MsSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// Reads one CR LF-ended line, byte by byte; what came when the limit ran out otherwise.
QByteArray ReadLine(ISerialDevice& device)
{
    EXPECT_TRUE(device.SetTimeouts(SCommTimeouts{0, 0, kByteWaitMs, 0, 0}));
    QByteArray line;
    const auto start = SteadyClock::now();
    while (!line.endsWith("\r\n") && MsSince(start) < kLineLimitMs) {
        uint8_t byte = 0;
        const SSerialIo io = device.Read(&byte, 1);
        if (io.result == ESerialResult::Ok)
            line.append(char(byte));
        else if (io.result != ESerialResult::TimedOut)
            break;
    }
    return line;
}

SSerialIo WriteText(ISerialDevice& device, const char* text)
{
    return device.Write(reinterpret_cast<const uint8_t*>(text), int(qstrlen(text)));
}

// Skips a test that needs the simulator where it cannot run; `sim` is then started.
#define START_SIM_OR_SKIP(sim, comNumber)                                                      \
    do {                                                                                        \
        if (!RunningUnderWine())                                                                \
            GTEST_SKIP() << "the Linux simulator is reached only under Wine";                   \
        if (QString::fromUtf8(SIM_PROGRAM_PATH).isEmpty())                                      \
            GTEST_SKIP() << "no simulator program (configure with TARNWICK_HOST_SIM_PROGRAM)";  \
        QString startError;                                                                     \
        ASSERT_TRUE((sim).Start((comNumber), {}, startError)) << startError.toStdString();      \
    } while (false)

TEST(WinSerialDevice, OpensTheSimulatedLoggerAndExchangesItsIdentity)
{
    struct SCase {
        int comNumber;
        const char* deviceName;
        uint32_t baud;
    };
    // Both name forms, below and above COM10, at the two line speeds of the updater.
    const SCase cases[] = {
        {8, "COM8", 115200},
        {8, "\\\\.\\COM8", 921600},
        {12, "\\\\.\\COM12", 921600},
        {12, "COM12", 115200},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.deviceName);
        CWineLoggerSim sim(QString::fromUtf8(SIM_PROGRAM_PATH));
        START_SIM_OR_SKIP(sim, c.comNumber);

        CWinSerialDevice device;
        ASSERT_EQ(device.Open(QString::fromLatin1(c.deviceName), c.baud), ESerialResult::Ok);
        EXPECT_TRUE(device.IsOpen());
        const auto start = SteadyClock::now();
        const SSerialIo written = WriteText(device, "# 20\r");
        EXPECT_EQ(written.result, ESerialResult::Ok);
        EXPECT_EQ(written.count, 5);
        const QByteArray identity = ReadLine(device);
        EXPECT_TRUE(identity.startsWith("LOGGER VK3400 SN ")) << identity.toStdString();
        EXPECT_TRUE(identity.endsWith("\r\n")) << identity.toStdString();
        EXPECT_LT(MsSince(start), kLineLimitMs);
        device.Close();
        EXPECT_FALSE(device.IsOpen());
        EXPECT_TRUE(sim.Stop());
    }
}

TEST(WinSerialDevice, QuietLineReadsLastAboutTheirTimeout)
{
    CWineLoggerSim sim(QString::fromUtf8(SIM_PROGRAM_PATH)); // answers only when asked
    START_SIM_OR_SKIP(sim, 9);
    CWinSerialDevice device;
    ASSERT_EQ(device.Open(QStringLiteral("COM9"), 921600), ESerialResult::Ok);

    struct SCase {
        const char* title;
        SCommTimeouts timeouts;
        int len;
        long long minMs;
        long long maxMs;
    };
    // The bounds are loose for a busy machine, but far apart from each other's.
    const SCase cases[] = {
        {"all zero: what is there", {0, 0, 0, 0, 0}, 1, 0, 60},
        {"short: 2 ms", {1, 1, 1, 0, 0}, 1, 1, 80},
        {"constant 300 ms", {0, 0, 300, 0, 0}, 1, 280, 900},
        {"multiplier per byte: 3 x 100 + 100 ms", {0, 100, 100, 0, 0}, 3, 380, 1000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(device.SetTimeouts(c.timeouts));
        std::vector<uint8_t> buffer(size_t(c.len), 0);
        const auto start = SteadyClock::now();
        const SSerialIo io = device.Read(buffer.data(), c.len);
        const long long elapsed = MsSince(start);
        EXPECT_EQ(io.result, ESerialResult::TimedOut);
        EXPECT_EQ(io.count, 0);
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        EXPECT_FALSE(device.HasVanished());
    }
}

// The cable is pulled while the updater waits for an answer: the read says so at once, not
// when its time-out runs out, and so does everything after it until the port is closed.
TEST(WinSerialDevice, LoggerKilledUnderAWaitingReadIsGoneAtOnce)
{
    CWineLoggerSim sim(QString::fromUtf8(SIM_PROGRAM_PATH));
    START_SIM_OR_SKIP(sim, 11);
    CWinSerialDevice device;
    ASSERT_EQ(device.Open(QStringLiteral("\\\\.\\COM11"), 921600), ESerialResult::Ok);
    ASSERT_TRUE(device.SetTimeouts(SCommTimeouts{4000, 4000, 4000, 0, 0})); // 8000 ms per byte

    std::thread puller([&sim] {
        std::this_thread::sleep_for(kKillDelay);
        EXPECT_TRUE(sim.Kill());
    });
    uint8_t byte = 0;
    const auto start = SteadyClock::now();
    const SSerialIo waiting = device.Read(&byte, 1);
    const long long elapsed = MsSince(start);
    puller.join();
    EXPECT_EQ(waiting.result, ESerialResult::Gone);
    EXPECT_EQ(waiting.count, 0);
    EXPECT_LT(elapsed, 2500); // the kill comes after 300 ms; the read's own limit is 8000 ms
    EXPECT_TRUE(device.HasVanished());

    const auto later = SteadyClock::now();
    EXPECT_EQ(device.Read(&byte, 1).result, ESerialResult::Gone);
    EXPECT_EQ(device.Write(&byte, 1).result, ESerialResult::Gone);
    EXPECT_LT(MsSince(later), 100);
    EXPECT_TRUE(device.IsOpen());

    device.Close();
    EXPECT_FALSE(device.HasVanished());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Read(&byte, 1).result, ESerialResult::NoDevice);
}

TEST(WinSerialDevice, OpenSaysWhyThereIsNoPort)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "COM links are made in a Wine prefix";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath(QStringLiteral("not-a-port"));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const CWineComLink toAFile(13, UnixPathOfWindowsPath(plainFile, WinePrefixUnixPath()));
    ASSERT_TRUE(toAFile.IsValid());

    struct SCase {
        const char* deviceName;
        uint32_t baud;
        ESerialResult result;
        const char* refusedDevice; // the port as the refusal names it to the user
    };
    const SCase cases[] = {
        {"COM13", 115200, ESerialResult::NotSerial, "COM13"}, // a file behind the COM name
        {"COM99", 115200, ESerialResult::NoDevice, "COM99"},  // no such port
        {"\\\\.\\COM98", 921600, ESerialResult::NoDevice, "COM98"},
        {"LPT1", 115200, ESerialResult::NoDevice, "LPT1"},    // not a COM name
        {"", 115200, ESerialResult::NoDevice, ""},
        {"COM0", 115200, ESerialResult::NoDevice, "COM0"},
        {"COM13", 0, ESerialResult::IoError, "COM13"},        // no line runs at 0 baud
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.deviceName);
        CWinSerialDevice device;
        EXPECT_EQ(device.Open(QString::fromLatin1(c.deviceName), c.baud), c.result);
        EXPECT_EQ(device.OpenRefusal().device, QString::fromLatin1(c.refusedDevice));
        // Windows names no program holding a port.
        EXPECT_EQ(device.OpenRefusal().holders.search, EHolderSearch::NotOffered);
        EXPECT_FALSE(device.IsOpen());
        uint8_t byte = 0;
        EXPECT_EQ(device.Read(&byte, 1).result, ESerialResult::NoDevice);
        EXPECT_EQ(device.Write(&byte, 1).result, ESerialResult::NoDevice);
    }
}

TEST(WinSerialDevice, SecondOpenOfAnOpenDeviceIsBusyAndKeepsIt)
{
    CWineLoggerSim sim(QString::fromUtf8(SIM_PROGRAM_PATH));
    START_SIM_OR_SKIP(sim, 14);
    CWinSerialDevice device;
    ASSERT_EQ(device.Open(QStringLiteral("\\\\.\\COM14"), 921600), ESerialResult::Ok);
    EXPECT_EQ(device.Open(QStringLiteral("\\\\.\\COM14"), 921600), ESerialResult::Busy);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(WriteText(device, "# 20\r").result, ESerialResult::Ok);
    EXPECT_TRUE(ReadLine(device).startsWith("LOGGER VK3400"));
}

// The line settings another program left on the port come back when the updater closes it.
TEST(WinSerialDevice, CloseGivesBackTheLineSettingsFoundAtOpen)
{
    // Under Wine a COM port on a pseudo-terminal reads back 8-N-1 and no time-outs in a handle
    // opened after ours, whatever was set before ours: the restore cannot be seen there. The
    // Linux device's restore is checked on a real terminal device.
    GTEST_SKIP() << "Wine does not keep a COM port's line settings from one handle to the next";
    CWineLoggerSim sim(QString::fromUtf8(SIM_PROGRAM_PATH));
    START_SIM_OR_SKIP(sim, 17);
    const wchar_t* name = L"\\\\.\\COM17";
    auto openPort = [name] {
        return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    };
    // Another program's settings: 9600 baud, 7 bits, even parity, a read time-out of its own.
    HANDLE other = openPort();
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    DCB before{};
    before.DCBlength = sizeof(DCB);
    ASSERT_TRUE(::GetCommState(other, &before));
    before.BaudRate = 9600;
    before.ByteSize = 7;
    before.Parity = EVENPARITY;
    before.fParity = TRUE;
    ASSERT_TRUE(::SetCommState(other, &before));
    COMMTIMEOUTS timeoutsBefore{50, 10, 500, 0, 0};
    ASSERT_TRUE(::SetCommTimeouts(other, &timeoutsBefore));
    ::CloseHandle(other);

    CWinSerialDevice device;
    ASSERT_EQ(device.Open(QStringLiteral("COM17"), 921600), ESerialResult::Ok);
    device.Close();

    HANDLE again = openPort();
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    DCB after{};
    after.DCBlength = sizeof(DCB);
    COMMTIMEOUTS timeoutsAfter{};
    EXPECT_TRUE(::GetCommState(again, &after));
    EXPECT_TRUE(::GetCommTimeouts(again, &timeoutsAfter));
    ::CloseHandle(again);
    EXPECT_EQ(after.BaudRate, 9600u);
    EXPECT_EQ(after.ByteSize, 7);
    EXPECT_EQ(after.Parity, EVENPARITY);
    EXPECT_EQ(timeoutsAfter.ReadTotalTimeoutConstant, timeoutsBefore.ReadTotalTimeoutConstant);
}

// Nobody reads the other end of a fresh pseudo-terminal: the line fills up and takes no more.
TEST(WinSerialDevice, WriteToAStuckLineEndsAtItsTimeoutOrItsStallLimit)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "the stuck line is a Linux pseudo-terminal under Wine";
    const CWineComLink stuck(15, QStringLiteral("/dev/ptmx"));
    ASSERT_TRUE(stuck.IsValid());

    struct SCase {
        const char* title;
        SCommTimeouts timeouts;
        long long minMs;
        long long maxMs;
    };
    const SCase cases[] = {
        {"write time-out 200 ms", {0, 0, 0, 0, 200}, 150, 1500},
        {"no write time-out: the 5000 ms stall limit", {0, 0, 0, 0, 0}, 4500, 8000},
    };
    const std::vector<uint8_t> block(1 << 20, 0x55);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.title);
        CWinSerialDevice device;
        ASSERT_EQ(device.Open(QStringLiteral("COM15"), 115200), ESerialResult::Ok);
        ASSERT_TRUE(device.SetTimeouts(c.timeouts));
        const auto start = SteadyClock::now();
        const SSerialIo written = device.Write(block.data(), int(block.size()));
        const long long elapsed = MsSince(start);
        EXPECT_EQ(written.result, ESerialResult::TimedOut);
        EXPECT_GT(written.count, 0);
        EXPECT_LT(written.count, int(block.size()));
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        EXPECT_FALSE(device.HasVanished());
    }
}

TEST(WinSerialResultOf, EachErrorMeansWhatItMeansAtItsStep)
{
    using S = EWinSerialStep;
    using R = ESerialResult;
    struct SCase {
        S step;
        DWORD error;
        R result;
    };
    const SCase cases[] = {
        // Another program holds the port: Windows says access denied.
        {S::Open, ERROR_ACCESS_DENIED, R::Busy},
        {S::Open, ERROR_SHARING_VIOLATION, R::Busy},
        {S::Open, ERROR_FILE_NOT_FOUND, R::NoDevice},
        {S::Open, ERROR_PATH_NOT_FOUND, R::NoDevice},
        {S::Open, ERROR_NOT_READY, R::NoDevice},
        {S::Open, ERROR_INVALID_PARAMETER, R::IoError},
        // Something that is no serial port behind the name.
        {S::Configure, ERROR_INVALID_HANDLE, R::NotSerial},
        {S::Configure, ERROR_INVALID_FUNCTION, R::NotSerial},
        {S::Configure, ERROR_NOT_SUPPORTED, R::NotSerial},
        {S::Configure, ERROR_GEN_FAILURE, R::NoDevice},
        {S::Configure, ERROR_INVALID_PARAMETER, R::IoError},
        // A removed adapter, as its drivers report it on the open port.
        {S::Transfer, ERROR_ACCESS_DENIED, R::Gone},
        {S::Transfer, ERROR_BAD_COMMAND, R::Gone},
        {S::Transfer, ERROR_DEVICE_REMOVED, R::Gone},
        {S::Transfer, ERROR_DEVICE_NOT_CONNECTED, R::Gone},
        {S::Transfer, ERROR_OPERATION_ABORTED, R::Gone},
        {S::Transfer, ERROR_GEN_FAILURE, R::Gone},
        {S::Transfer, ERROR_INVALID_HANDLE, R::Gone},
        {S::Transfer, ERROR_NOT_READY, R::Gone},
        {S::Transfer, ERROR_FILE_NOT_FOUND, R::Gone},
        {S::Transfer, 433, R::Gone}, // no such device
        // Refusals that say nothing about the device's presence.
        {S::Transfer, ERROR_SHARING_VIOLATION, R::IoError},
        {S::Transfer, ERROR_INVALID_PARAMETER, R::IoError},
        {S::Transfer, ERROR_INVALID_FUNCTION, R::IoError},
        {S::Transfer, ERROR_SUCCESS, R::IoError},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(WinSerialResultOf(c.step, c.error), c.result)
            << "step " << int(c.step) << ", error " << c.error;
    }
}

} // namespace
