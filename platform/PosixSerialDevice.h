#pragma once
#include "platform/Clock.h"
#include "platform/SerialDevice.h"

#include <memory>
#include <optional>

#include <termios.h>

// A serial device through termios. The descriptor is non-blocking; waiting is done with poll,
// so a read never outlasts its time-out and a device that vanishes (USB unplugged, the other
// end of a pseudo-terminal closed) is noticed at once instead of blocking the caller. Close
// gives the device back the line settings it had before the open.
class CPosixSerialDevice final : public ISerialDevice {
public:
    explicit CPosixSerialDevice(IClock& clock = SystemClock());
    ~CPosixSerialDevice() override;
    CPosixSerialDevice(const CPosixSerialDevice&) = delete;
    CPosixSerialDevice& operator=(const CPosixSerialDevice&) = delete;

    ESerialResult Open(const QString& deviceName, uint32_t baud) override;
    SOpenRefusal OpenRefusal() const override { return m_openRefusal; }
    bool SetTimeouts(const SCommTimeouts& timeouts) override;
    SSerialIo Read(uint8_t* buffer, int len) override;
    SSerialIo Write(const uint8_t* data, int len) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    bool HasVanished() const override { return m_bVanished; }

private:
    // Records what the system tells about the refusal of `device` (the node, or the name that
    // led to none) and returns `result`.
    ESerialResult Refused(ESerialResult result, const QString& device);
    // The errno of the step that failed, 0 when the device is open and configured.
    int OpenPath(const char* path, uint32_t baud);
    // Waits for `events` at most `timeoutMs`; returns the revents, 0 on time-out, -1 on error.
    int WaitFor(short events, int timeoutMs);
    int RemainingMs(uint32_t deadline);

    IClock& m_clock;
    int m_fd = -1;
    // The line settings the device had when it was opened, given back at Close.
    std::optional<termios> m_savedLine;
    bool m_bVanished = false;
    SCommTimeouts m_timeouts{};
    SOpenRefusal m_openRefusal;
};

// What the errno of a failed open step means to the caller.
ESerialResult PosixOpenResultOf(int error);

std::unique_ptr<ISerialDevice> CreatePosixSerialDevice();
SerialDeviceFactory PosixSerialDeviceFactory();
