#include "platform/WinSerialDevice.h"

#include "platform/ComPortNames.h"

#include <algorithm>
#include <array>

#include <windows.h>

namespace {

// Queue sizes asked of the driver, in bytes each way.
constexpr DWORD kDriverQueueBytes = 1024;

// With no write time-out a write waits until the driver has taken every byte. Without flow
// control a real line always drains, so a device that takes a block for this much longer than
// the line needs to send it is stuck (a wedged adapter, a pseudo-terminal nobody reads under
// Wine) and the write gives up instead of freezing the window for good.
constexpr uint32_t kWriteStallLimitMs = 5000;

// Writes are handed over in blocks of the output queue's size, each with its own allowance, so
// that the stall limit is measured from the last progress and not from the start of a long
// write.
constexpr int kWriteBlockBytes = int(kDriverQueueBytes);

// Start bit, 8 data bits, stop bit.
constexpr uint64_t kLineBitsPerByte = 10;

// Longest a read waits before it asks the driver whether the device is still there. Some
// drivers, and Wine on a pseudo-terminal whose other end closed, let a waiting read run to the
// end of its time-out and return no byte as if the line had only been quiet.
constexpr uint32_t kVanishCheckSliceMs = 100;

// Longest wait a single time-out may ask for; keeps deadline arithmetic on the wrapping
// 32-bit tick count unambiguous.
constexpr uint64_t kLongestWaitMs = 0x7FFFFFFF;

// The customary flow-control characters. Flow control stays off, so they are never acted on;
// they are only there for a driver that refuses equal XON and XOFF characters (see Configure).
constexpr char kXonChar = 0x11;
constexpr char kXoffChar = 0x13;

// "A device which does not exist was specified"; missing from some SDK headers.
constexpr DWORD kErrorNoSuchDevice = 433;

struct SErrorRow {
    DWORD error;
    ESerialResult atOpen;      // CreateFileW
    ESerialResult atConfigure; // the configuration calls on the fresh handle
    ESerialResult inTransfer;  // reads, writes and the calls around them on an open port
};

using R = ESerialResult;

// How each Win32 error reads at each step. Not listed: IoError at every step.
// - Access denied at the open is how Windows reports a port that another program holds. It is
//   read as busy, never as a lack of permission: the COM devices' security lets every user
//   open them for reading and writing, so another program's handle is the reason left, and
//   NoAccess is not reported here at all. On a handle this program opened for reading and
//   writing, the drivers of USB adapters give it for every request once the adapter is gone.
// - Not found, not ready, bad command, general failure, no such device, not connected and
//   removed are what the drivers of removable adapters (and Wine, once a pseudo-terminal's
//   other end closed: not ready) answer when the device went away: no device at the open,
//   gone on an open port.
// - Operation aborted ends a request that the driver cancelled. This device never cancels
//   its own requests and keeps abort-on-error off, so on an open port only a removal does it.
// - An invalid handle from the configuration calls means that the name led to something that
//   takes no communications requests (Wine: a file behind the COM name); on an open port the
//   handle was valid, so the device behind it was torn down.
// - Invalid function and not supported come from devices that are no serial port.
constexpr std::array<SErrorRow, 15> kErrorTable{{
    {ERROR_ACCESS_DENIED, R::Busy, R::NoDevice, R::Gone},
    {ERROR_SHARING_VIOLATION, R::Busy, R::Busy, R::IoError},
    {ERROR_FILE_NOT_FOUND, R::NoDevice, R::NoDevice, R::Gone},
    {ERROR_PATH_NOT_FOUND, R::NoDevice, R::NoDevice, R::Gone},
    {ERROR_INVALID_NAME, R::NoDevice, R::IoError, R::IoError},
    {ERROR_NOT_READY, R::NoDevice, R::NoDevice, R::Gone},
    {ERROR_BAD_COMMAND, R::NoDevice, R::NoDevice, R::Gone},
    {ERROR_GEN_FAILURE, R::NoDevice, R::NoDevice, R::Gone},
    {kErrorNoSuchDevice, R::NoDevice, R::NoDevice, R::Gone},
    {ERROR_DEVICE_NOT_CONNECTED, R::NoDevice, R::NoDevice, R::Gone},
    {ERROR_DEVICE_REMOVED, R::NoDevice, R::NoDevice, R::Gone},
    {ERROR_OPERATION_ABORTED, R::IoError, R::IoError, R::Gone},
    {ERROR_INVALID_HANDLE, R::IoError, R::NotSerial, R::Gone},
    {ERROR_INVALID_FUNCTION, R::NotSerial, R::NotSerial, R::IoError},
    {ERROR_NOT_SUPPORTED, R::IoError, R::NotSerial, R::IoError},
}};

uint32_t TotalWaitMs(uint32_t multiplier, uint32_t constant, int len)
{
    const uint64_t total = uint64_t(multiplier) * uint64_t(len) + constant;
    return uint32_t(std::min(total, kLongestWaitMs));
}

// How long the line needs to send `bytes` at `baud`, rounded up to whole milliseconds.
uint32_t LineTimeMs(int bytes, uint32_t baud)
{
    if (baud == 0)
        return 0;
    const uint64_t bitMs = uint64_t(bytes) * kLineBitsPerByte * 1000;
    return uint32_t(std::min((bitMs + baud - 1) / baud, kLongestWaitMs));
}

// A device with all-zero read time-outs would wait for ever; here that setting means "take what
// is already there", as on the POSIX side, which the driver does with an interval of MAXDWORD
// and zero totals.
SCommTimeouts ReadSliceTimeouts(uint32_t sliceMs, const SCommTimeouts& current)
{
    SCommTimeouts timeouts = current;
    // No interval time-out: a read of n bytes returns when all n are there or its total
    // runs out, never earlier because of a gap between bytes.
    timeouts.ReadIntervalTimeout = sliceMs == 0 ? MAXDWORD : 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = sliceMs;
    return timeouts;
}

SCommTimeouts WriteBlockTimeouts(uint32_t allowanceMs, const SCommTimeouts& current)
{
    SCommTimeouts timeouts = current;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = allowanceMs;
    return timeouts;
}

bool SameTimeouts(const SCommTimeouts& a, const SCommTimeouts& b)
{
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout
        && a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier
        && a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant
        && a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier
        && a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

} // namespace

ESerialResult WinSerialResultOf(EWinSerialStep step, uint32_t error)
{
    for (const SErrorRow& row : kErrorTable) {
        if (row.error != error)
            continue;
        switch (step) {
        case EWinSerialStep::Open:
            return row.atOpen;
        case EWinSerialStep::Configure:
            return row.atConfigure;
        case EWinSerialStep::Transfer:
            return row.inTransfer;
        }
    }
    return ESerialResult::IoError;
}

struct SWinSavedLine {
    DCB state{};
    COMMTIMEOUTS timeouts{};
};

CWinSerialDevice::CWinSerialDevice(IClock& clock) : m_clock(clock), m_hComm(INVALID_HANDLE_VALUE) {}

CWinSerialDevice::~CWinSerialDevice()
{
    Close();
}

bool CWinSerialDevice::IsOpen() const
{
    return m_hComm != INVALID_HANDLE_VALUE;
}

ESerialResult CWinSerialDevice::Open(const QString& deviceName, uint32_t baud)
{
    m_openRefusal = SOpenRefusal{};
    if (IsOpen())
        return ESerialResult::Busy;
    // Only COM names are opened: any other text would reach a file or another device.
    const QString path = ResolveComDevice(deviceName);
    if (path.isEmpty())
        return Refused(ESerialResult::NoDevice, deviceName);
    // No line runs at 0 baud; some drivers take it without complaint and then send nothing.
    if (baud == 0)
        return Refused(ESerialResult::IoError, deviceName);

    // Exclusive (no sharing), as every COM device is on Windows anyway; synchronous, so each
    // call returns only when the driver has finished it or its time-out ran out.
    m_hComm = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                            0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hComm == INVALID_HANDLE_VALUE)
        return Refused(WinSerialResultOf(EWinSerialStep::Open, ::GetLastError()), deviceName);
    m_baud = baud;
    m_bVanished = false;
    m_timeouts = SCommTimeouts{};
    m_bDeviceTimeoutsKnown = false;

    const ESerialResult configured = Configure(baud);
    if (configured == ESerialResult::Ok)
        return configured;
    Close();
    return Refused(configured, deviceName);
}

ESerialResult CWinSerialDevice::Refused(ESerialResult result, const QString& deviceName)
{
    // Users know a port by its COM name; the device namespace prefix is this program's business.
    m_openRefusal.device = UserComName(deviceName);
    // The holder stays unnamed: the drivers answer a second open with access denied and
    // nothing more, and no documented call lists the programs that hold a device's handles.
    return result;
}

ESerialResult CWinSerialDevice::Configure(uint32_t baud)
{
    auto failed = [] { return WinSerialResultOf(EWinSerialStep::Configure, ::GetLastError()); };

    // Kept to be given back at Close: the next program to open the port finds it as this one
    // did, not at the logger's speed with every flow control off. A driver that cannot tell
    // gets nothing back, as before.
    auto saved = std::make_unique<SWinSavedLine>();
    saved->state.DCBlength = sizeof(DCB);
    if (::GetCommState(m_hComm, &saved->state) && ::GetCommTimeouts(m_hComm, &saved->timeouts))
        m_pSavedLine = std::move(saved);

    if (!::SetupComm(m_hComm, kDriverQueueBytes, kDriverQueueBytes))
        return failed();

    // Built from zeros, not from the device's current state, so nothing a previous user left
    // behind (flow control, parity, replacement characters) survives. Raw 8-N-1 without flow
    // control: 0x11 and 0x13 are data here, the logger's acknowledgements among them. DTR and
    // RTS stay off: the loggers expect both off.
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = baud;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // Off: with it on, the driver would end every request after a line error until the error
    // is cleared, and the protocol reads through noise instead.
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = 0;
    dcb.XoffLim = 0;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!::SetCommState(m_hComm, &dcb)) {
        // The documented rule is that SetCommState refuses equal XON and XOFF characters, and
        // all of them are 0 here; drivers that hold to it get the customary pair instead,
        // which stays inert with XON/XOFF off both ways.
        if (::GetLastError() != ERROR_INVALID_PARAMETER)
            return failed();
        dcb.XonChar = kXonChar;
        dcb.XoffChar = kXoffChar;
        if (!::SetCommState(m_hComm, &dcb))
            return failed();
    }

    // Until the caller sets its own, reads take what is there and writes have the stall
    // allowance: whatever time-outs the last user of the port left behind never apply.
    const DWORD refused = UseDeviceTimeouts(
        WriteBlockTimeouts(kWriteStallLimitMs, ReadSliceTimeouts(0, SCommTimeouts{})));
    if (refused != 0)
        return WinSerialResultOf(EWinSerialStep::Configure, refused);

    // Start with empty queues: nothing the logger sent before the open is taken as an answer.
    if (!::PurgeComm(m_hComm, PURGE_RXCLEAR | PURGE_TXCLEAR))
        return failed();
    return ESerialResult::Ok;
}

bool CWinSerialDevice::SetTimeouts(const SCommTimeouts& timeouts)
{
    if (!IsOpen())
        return false;
    // Handed to the driver per request (Read, Write), in the form that request needs.
    m_timeouts = timeouts;
    return true;
}

uint32_t CWinSerialDevice::UseDeviceTimeouts(const SCommTimeouts& timeouts)
{
    if (m_bDeviceTimeoutsKnown && SameTimeouts(timeouts, m_deviceTimeouts))
        return 0;
    COMMTIMEOUTS device{};
    device.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
    device.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    device.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    device.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    device.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    if (!::SetCommTimeouts(m_hComm, &device)) {
        m_bDeviceTimeoutsKnown = false;
        return ::GetLastError();
    }
    m_deviceTimeouts = timeouts;
    m_bDeviceTimeoutsKnown = true;
    return 0;
}

SSerialIo CWinSerialDevice::TransferFailed(uint32_t error, int count)
{
    const ESerialResult result = WinSerialResultOf(EWinSerialStep::Transfer, error);
    if (result == ESerialResult::Gone)
        m_bVanished = true;
    return {result, count};
}

bool CWinSerialDevice::DeviceStillThere()
{
    // The cheapest request every communications driver answers; it also clears a line error
    // that would otherwise be reported again.
    DWORD lineErrors = 0;
    COMSTAT status{};
    if (::ClearCommError(m_hComm, &lineErrors, &status))
        return true;
    // Other refusals say nothing about the device's presence; the next request will tell.
    if (WinSerialResultOf(EWinSerialStep::Transfer, ::GetLastError()) != ESerialResult::Gone)
        return true;
    m_bVanished = true;
    return false;
}

int CWinSerialDevice::RemainingMs(uint32_t deadline)
{
    const uint32_t now = m_clock.GetTickCount();
    if (now == deadline || TickIsPast(now, deadline))
        return 0;
    return int(deadline - now);
}

SSerialIo CWinSerialDevice::Read(uint8_t* buffer, int len)
{
    if (!IsOpen())
        return {ESerialResult::NoDevice, 0};
    if (m_bVanished)
        return {ESerialResult::Gone, 0};
    if (len <= 0 || buffer == nullptr)
        return {ESerialResult::Ok, 0};

    const uint32_t deadline = m_clock.GetTickCount()
        + TotalWaitMs(m_timeouts.ReadTotalTimeoutMultiplier, m_timeouts.ReadTotalTimeoutConstant, len);
    int got = 0;
    for (;;) {
        const uint32_t sliceMs = std::min(uint32_t(RemainingMs(deadline)), kVanishCheckSliceMs);
        const DWORD refused = UseDeviceTimeouts(ReadSliceTimeouts(sliceMs, m_deviceTimeouts));
        if (refused != 0)
            return TransferFailed(refused, got);

        const uint32_t sliceStart = m_clock.GetTickCount();
        DWORD n = 0;
        if (!::ReadFile(m_hComm, buffer + got, DWORD(len - got), &n, nullptr))
            return TransferFailed(::GetLastError(), got + int(n));
        got += int(n);
        if (got >= len)
            return {ESerialResult::Ok, got};

        // The slice ended short: a quiet line, or a device that is gone. Under Wine a
        // pseudo-terminal whose other end closed answers every read with no byte and no
        // error, at the end of its time-out; only the status call says that it is gone.
        if (!DeviceStillThere())
            return {ESerialResult::Gone, got};
        if (RemainingMs(deadline) == 0)
            return {ESerialResult::TimedOut, got};
        // A driver that answers with nothing long before the slice's time-out would otherwise
        // be asked again and again without a pause until the deadline.
        const uint32_t sliceElapsed = m_clock.GetTickCount() - sliceStart;
        if (n == 0 && sliceElapsed < sliceMs / 2)
            m_clock.Sleep(std::min(sliceMs - sliceElapsed, uint32_t(RemainingMs(deadline))));
    }
}

SSerialIo CWinSerialDevice::Write(const uint8_t* data, int len)
{
    if (!IsOpen())
        return {ESerialResult::NoDevice, 0};
    if (m_bVanished)
        return {ESerialResult::Gone, 0};
    if (len <= 0 || data == nullptr)
        return {ESerialResult::Ok, 0};

    const uint32_t writeLimitMs = TotalWaitMs(m_timeouts.WriteTotalTimeoutMultiplier,
                                              m_timeouts.WriteTotalTimeoutConstant, len);
    const uint32_t start = m_clock.GetTickCount();
    int done = 0;
    while (done < len) {
        const int block = std::min(len - done, kWriteBlockBytes);
        uint32_t allowanceMs = LineTimeMs(block, m_baud) + kWriteStallLimitMs;
        if (writeLimitMs != 0) {
            const int remaining = RemainingMs(start + writeLimitMs);
            if (remaining == 0)
                return {ESerialResult::TimedOut, done};
            allowanceMs = std::min(allowanceMs, uint32_t(remaining));
        }
        const DWORD refused = UseDeviceTimeouts(WriteBlockTimeouts(allowanceMs, m_deviceTimeouts));
        if (refused != 0)
            return TransferFailed(refused, done);

        DWORD n = 0;
        if (!::WriteFile(m_hComm, data + done, DWORD(block), &n, nullptr))
            return TransferFailed(::GetLastError(), done + int(n));
        done += int(n);
        // A write time-out is no error to Windows: the call succeeds with fewer bytes.
        if (int(n) < block) {
            if (!DeviceStillThere())
                return {ESerialResult::Gone, done};
            return {ESerialResult::TimedOut, done};
        }
    }
    return {ESerialResult::Ok, done};
}

void CWinSerialDevice::Close()
{
    if (IsOpen()) {
        // A device that has gone refuses, which changes nothing.
        if (m_pSavedLine) {
            (void)::SetCommState(m_hComm, &m_pSavedLine->state);
            (void)::SetCommTimeouts(m_hComm, &m_pSavedLine->timeouts);
        }
        ::CloseHandle(m_hComm);
    }
    m_pSavedLine.reset();
    m_hComm = INVALID_HANDLE_VALUE;
    m_baud = 0;
    m_bVanished = false;
    m_timeouts = SCommTimeouts{};
    m_bDeviceTimeoutsKnown = false;
}

std::unique_ptr<ISerialDevice> CreateWinSerialDevice()
{
    return std::make_unique<CWinSerialDevice>();
}

SerialDeviceFactory WinSerialDeviceFactory()
{
    return [] { return CreateWinSerialDevice(); };
}

SerialDeviceFactory SystemSerialDeviceFactory()
{
    return WinSerialDeviceFactory();
}
