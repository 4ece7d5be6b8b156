#pragma once
#include "platform/Clock.h"
#include "platform/SerialDevice.h"

#include <cstdint>
#include <memory>

// Where in the life of a port a Win32 call failed; the same error code means different things
// at different steps (an access refusal at the open is another program holding the port, on
// an open handle it is a driver disowning a removed device).
enum class EWinSerialStep {
    Open,      // CreateFileW
    Configure, // SetupComm, SetCommState, SetCommTimeouts and PurgeComm right after the open
    Transfer,  // ReadFile, WriteFile and the status and time-out calls around them
};

// What the Win32 error code `error` (GetLastError) of a failed call at `step` means to the
// caller. Every failure of the Windows device goes through this one table.
ESerialResult WinSerialResultOf(EWinSerialStep step, uint32_t error);

// A COM device through the Win32 communications calls, synchronous (no overlapped I/O). Reads
// wait in short slices and look at the device between them, so that a device that vanishes
// under a waiting read (USB unplugged, the other end of a Wine pseudo-terminal closed) is
// noticed at once instead of when the read's time-out runs out. Close gives the device back the
// line settings and time-outs it had before the open.
class CWinSerialDevice final : public ISerialDevice {
public:
    explicit CWinSerialDevice(IClock& clock = SystemClock());
    ~CWinSerialDevice() override;
    CWinSerialDevice(const CWinSerialDevice&) = delete;
    CWinSerialDevice& operator=(const CWinSerialDevice&) = delete;

    ESerialResult Open(const QString& deviceName, uint32_t baud) override;
    SOpenRefusal OpenRefusal() const override { return m_openRefusal; }
    bool SetTimeouts(const SCommTimeouts& timeouts) override;
    SSerialIo Read(uint8_t* buffer, int len) override;
    SSerialIo Write(const uint8_t* data, int len) override;
    void Close() override;
    bool IsOpen() const override;
    bool HasVanished() const override { return m_bVanished; }

private:
    // Records the refusal of the port `deviceName` leads to and returns `result`.
    ESerialResult Refused(ESerialResult result, const QString& deviceName);
    // Configures the freshly opened handle; Ok, or why not.
    ESerialResult Configure(uint32_t baud);
    // Hands the driver `timeouts` unless they are the ones it already has; the Win32 error
    // code of a refusal, 0 on success.
    uint32_t UseDeviceTimeouts(const SCommTimeouts& timeouts);
    // The end of a failed transfer call, marking the device vanished when the error says so.
    SSerialIo TransferFailed(uint32_t error, int count);
    // False when the device's status call says the device is gone; marks it vanished then.
    bool DeviceStillThere();
    int RemainingMs(uint32_t deadline);

    IClock& m_clock;
    void* m_hComm; // the Win32 handle; INVALID_HANDLE_VALUE when no device is open
    // The line settings and time-outs the device had when it was opened, given back at Close.
    std::unique_ptr<struct SWinSavedLine> m_pSavedLine;
    uint32_t m_baud = 0;
    bool m_bVanished = false;
    SCommTimeouts m_timeouts{};        // what the caller asked for
    SCommTimeouts m_deviceTimeouts{};  // what the driver has now
    bool m_bDeviceTimeoutsKnown = false;
    SOpenRefusal m_openRefusal;
};

std::unique_ptr<ISerialDevice> CreateWinSerialDevice();
SerialDeviceFactory WinSerialDeviceFactory();
