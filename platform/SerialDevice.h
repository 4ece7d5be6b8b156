#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Read time-outs of a serial device, in the platform's own terms: a read of n bytes returns as
// soon as the bytes are there and otherwise gives up after multiplier * n + constant
// milliseconds with what it has. The interval is kept for completeness; reads here are single
// bytes, for which it never applies. Writes have no time-out when both write values are 0.
struct SCommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

// The serial device seam: one open device with a fixed line configuration.
// Real: termios on a tty (CPosixSerialDevice). Double: a scripted logger on a virtual clock.
class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;
    // Opens the device named like "COM7" or "\\.\COM12" exclusively and configures it raw,
    // 8-N-1, no flow control, DTR and RTS off, at `baud`. Returns 0 on success, otherwise the
    // errno value of the step that failed (the device is then closed).
    virtual int Open(const QString& deviceName, uint32_t baud) = 0;
    virtual bool SetTimeouts(const SCommTimeouts& timeouts) = 0;
    // Reads up to `len` bytes under the time-outs. Returns the count read: 0 when nothing came
    // in time or the device has vanished (never blocking beyond the time-out), -1 on another
    // error.
    virtual int Read(uint8_t* buffer, int len) = 0;
    // Hands all `len` bytes to the driver; returns the count written or -1.
    virtual int Write(const uint8_t* data, int len) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

using SerialDeviceFactory = std::function<std::unique_ptr<ISerialDevice>()>;
