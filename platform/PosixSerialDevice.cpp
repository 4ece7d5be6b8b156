#include "platform/PosixSerialDevice.h"

#include "platform/ComPortNames.h"
#include "platform/PosixPortAccess.h"
#include "platform/SerialNode.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// With no write time-out a write waits until the driver has taken every byte. Without flow
// control a real line always drains, so a device that takes nothing for this long is stuck
// (a pseudo-terminal nobody reads, a wedged adapter) and the write gives up instead of
// freezing the window for good.
constexpr uint32_t kWriteStallLimitMs = 5000;

// Longest wait a single time-out may ask for; keeps deadline arithmetic on the wrapping
// 32-bit tick count unambiguous.
constexpr uint64_t kLongestWaitMs = 0x7FFFFFFF;

constexpr std::array<std::pair<uint32_t, speed_t>, 14> kSpeeds{{
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
}};

bool SpeedFor(uint32_t baud, speed_t& speed)
{
    for (const auto& [rate, code] : kSpeeds) {
        if (rate == baud) {
            speed = code;
            return true;
        }
    }
    return false;
}

bool MeansDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

// What the errno of a failed open step means to the caller.
ESerialResult OpenResultOf(int error)
{
    switch (error) {
    case 0:
        return ESerialResult::Ok;
    case EBUSY:
        return ESerialResult::Busy;
    case EACCES:
    case EPERM:
        return ESerialResult::NoAccess;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return ESerialResult::NoDevice;
    case ENOTTY:
        return ESerialResult::NotSerial;
    default:
        return ESerialResult::IoError;
    }
}

uint32_t TotalWaitMs(uint32_t multiplier, uint32_t constant, int len)
{
    const uint64_t total = uint64_t(multiplier) * uint64_t(len) + constant;
    return uint32_t(std::min(total, kLongestWaitMs));
}

} // namespace

ESerialResult PosixOpenResultOf(int error)
{
    return OpenResultOf(error);
}

CPosixSerialDevice::CPosixSerialDevice(IClock& clock) : m_clock(clock) {}

CPosixSerialDevice::~CPosixSerialDevice()
{
    Close();
}

ESerialResult CPosixSerialDevice::Open(const QString& deviceName, uint32_t baud)
{
    m_openRefusal = SOpenRefusal{};
    if (m_fd >= 0)
        return ESerialResult::Busy;
    const QString path = ResolveComDevice(deviceName);
    if (path.isEmpty())
        return Refused(ESerialResult::NoDevice, UserComName(deviceName));
    // A COM entry may point at a file, a FIFO or a device of another kind; that is never
    // opened, since an open alone can drive some devices. ENOTTY is what the first terminal
    // request on it would have said.
    if (!NotSerialDeviceReason(path).isEmpty())
        return Refused(OpenResultOf(ENOTTY), path);
    const int error = OpenPath(QFile::encodeName(path).constData(), baud);
    if (error == 0)
        return ESerialResult::Ok;
    Close();
    return Refused(OpenResultOf(error), path);
}

ESerialResult CPosixSerialDevice::Refused(ESerialResult result, const QString& device)
{
    m_openRefusal.device = device;
    switch (result) {
    case ESerialResult::Busy:
        m_openRefusal.holders = FindDeviceHolders(device);
        break;
    case ESerialResult::NoAccess:
        m_openRefusal.accessGroup = JoinableAccessGroup(device);
        break;
    case ESerialResult::NotSerial:
        m_openRefusal.notSerialKind = NotSerialDeviceReason(device);
        break;
    default:
        break;
    }
    return result;
}

int CPosixSerialDevice::OpenPath(const char* path, uint32_t baud)
{
    speed_t speed = B0;
    if (!SpeedFor(baud, speed))
        return EINVAL;

    m_fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return errno;
    m_bVanished = false;
    m_timeouts = SCommTimeouts{};

    // The lock keeps out every cooperating program, root included; TIOCEXCL keeps out
    // programs that do not lock, at the open itself.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        // The tty's exclusive mark, if any, is the holder's: closing here, not through Close,
        // leaves it in place.
        ::close(m_fd);
        m_fd = -1;
        return error;
    }
    if (::ioctl(m_fd, TIOCEXCL) != 0)
        return errno;
    // Kept to be given back at Close: a terminal left raw and without echo (one that a port entry
    // pointed at by mistake, say) is of no use to whoever had it before.
    termios before{};
    if (::tcgetattr(m_fd, &before) != 0)
        return errno;
    m_savedLine = before;

    // Built from zeros, not from the device's current state, so nothing a previous user left
    // behind (echo, line editing, XON/XOFF, parity) survives. Raw 8-N-1 without flow control:
    // 0x11 and 0x13 are data here, the logger's acknowledgements among them. VMIN 1 on a
    // non-blocking descriptor makes an empty read EAGAIN and a zero-byte read a hang-up.
    termios tio{};
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return EINVAL;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return errno;

    // Opening a tty raises DTR and RTS; the loggers expect both off. A pseudo-terminal has no
    // modem lines and refuses, which is fine.
    int modemLines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(m_fd, TIOCMBIC, &modemLines);

    // Single-byte answers are the rhythm of the whole protocol; without low-latency mode some
    // USB adapters hold each byte back for several milliseconds. Only some drivers offer it.
    serial_struct serial{};
    if (::ioctl(m_fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)::ioctl(m_fd, TIOCSSERIAL, &serial);
    }

    // Start with empty queues, as a freshly opened port does elsewhere.
    (void)::tcflush(m_fd, TCIOFLUSH);
    return 0;
}

bool CPosixSerialDevice::SetTimeouts(const SCommTimeouts& timeouts)
{
    if (m_fd < 0)
        return false;
    m_timeouts = timeouts;
    return true;
}

int CPosixSerialDevice::RemainingMs(uint32_t deadline)
{
    const uint32_t now = m_clock.GetTickCount();
    if (now == deadline || TickIsPast(now, deadline))
        return 0;
    return int(deadline - now);
}

int CPosixSerialDevice::WaitFor(short events, int timeoutMs)
{
    pollfd entry{m_fd, events, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0)
        return -1;
    return ready == 0 ? 0 : entry.revents;
}

SSerialIo CPosixSerialDevice::Read(uint8_t* buffer, int len)
{
    if (m_fd < 0)
        return {ESerialResult::NoDevice, 0};
    if (m_bVanished)
        return {ESerialResult::Gone, 0};
    if (len <= 0 || buffer == nullptr)
        return {ESerialResult::Ok, 0};

    // All-zero read time-outs would mean "wait for ever" elsewhere; here they mean "take what
    // is already there", so that no setting can block the caller without end.
    const uint32_t deadline = m_clock.GetTickCount()
        + TotalWaitMs(m_timeouts.ReadTotalTimeoutMultiplier, m_timeouts.ReadTotalTimeoutConstant, len);
    int got = 0;
    bool hangupSignalled = false;
    while (got < len) {
        const ssize_t n = ::read(m_fd, buffer + got, size_t(len - got));
        if (n > 0) {
            got += int(n);
            continue;
        }
        if (n == 0 || (n < 0 && MeansDeviceGone(errno))) {
            m_bVanished = true;
            return {ESerialResult::Gone, got};
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {ESerialResult::IoError, got};
        // Told "hung up" by poll but nothing to read either: gone, and asking again would spin.
        if (hangupSignalled) {
            m_bVanished = true;
            return {ESerialResult::Gone, got};
        }
        const int remaining = RemainingMs(deadline);
        if (remaining == 0)
            return {ESerialResult::TimedOut, got};
        const int revents = WaitFor(POLLIN, remaining);
        if (revents < 0) {
            if (errno == EINTR)
                continue;
            return {ESerialResult::IoError, got};
        }
        if (revents == 0)
            return {ESerialResult::TimedOut, got};
        hangupSignalled = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return {ESerialResult::Ok, got};
}

SSerialIo CPosixSerialDevice::Write(const uint8_t* data, int len)
{
    if (m_fd < 0)
        return {ESerialResult::NoDevice, 0};
    if (m_bVanished)
        return {ESerialResult::Gone, 0};
    if (len <= 0 || data == nullptr)
        return {ESerialResult::Ok, 0};

    const uint32_t writeLimitMs = TotalWaitMs(m_timeouts.WriteTotalTimeoutMultiplier,
                                              m_timeouts.WriteTotalTimeoutConstant, len);
    const uint32_t start = m_clock.GetTickCount();
    uint32_t lastProgress = start;
    int done = 0;
    while (done < len) {
        const ssize_t n = ::write(m_fd, data + done, size_t(len - done));
        if (n > 0) {
            done += int(n);
            lastProgress = m_clock.GetTickCount();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && MeansDeviceGone(errno)) {
            m_bVanished = true;
            return {ESerialResult::Gone, done};
        }
        if (n < 0 && errno != EAGAIN)
            return {ESerialResult::IoError, done};
        int remaining = RemainingMs(lastProgress + kWriteStallLimitMs);
        if (writeLimitMs != 0)
            remaining = std::min(remaining, RemainingMs(start + writeLimitMs));
        if (remaining == 0)
            return {ESerialResult::TimedOut, done};
        const int revents = WaitFor(POLLOUT, remaining);
        if (revents < 0 && errno == EINTR)
            continue;
        if (revents < 0)
            return {ESerialResult::IoError, done};
        if (revents == 0)
            return {ESerialResult::TimedOut, done};
        if ((revents & POLLOUT) == 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_bVanished = true;
            return {ESerialResult::Gone, done};
        }
    }
    return {ESerialResult::Ok, done};
}

void CPosixSerialDevice::Close()
{
    if (m_fd >= 0) {
        // At once, not after the output drains: a device that takes nothing would hold the
        // close for good. A device that has gone refuses, which changes nothing.
        if (m_savedLine)
            (void)::tcsetattr(m_fd, TCSANOW, &*m_savedLine);
        // The exclusive mark belongs to the tty, not to this descriptor: while something else
        // keeps the tty alive (the other end of a pseudo-terminal) it would outlast the close
        // and lock every later open out. Closing also releases the lock.
        (void)::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
    m_savedLine.reset();
    m_bVanished = false;
    m_timeouts = SCommTimeouts{};
}

std::unique_ptr<ISerialDevice> CreatePosixSerialDevice()
{
    return std::make_unique<CPosixSerialDevice>();
}

SerialDeviceFactory PosixSerialDeviceFactory()
{
    return [] { return CreatePosixSerialDevice(); };
}

SerialDeviceFactory SystemSerialDeviceFactory()
{
    return PosixSerialDeviceFactory();
}
