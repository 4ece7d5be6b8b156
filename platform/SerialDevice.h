#pragma once
#include <QList>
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

// How a call on a serial device ended. One vocabulary for every device, real or not, so the
// caller never has to tell an errno from a count or a flag.
enum class ESerialResult {
    Ok,        // opened; every byte read or written
    TimedOut,  // the time-out (or, for a write, the stall limit) came before the last byte
    Gone,      // the device went away under the open port: unplugged, other end closed
    Busy,      // another user holds the device, or this one is already open
    NoAccess,  // the device refuses this user (permissions)
    NoDevice,  // nothing by that name, no device behind it, or no device open for the call
    NotSerial, // the name leads to a file or a device that is no serial port
    IoError,   // any other refusal of the system, a line speed the device lacks among them
};

// One word for the result, for traces and messages: "ok", "timed out", ...
constexpr const char* SerialResultText(ESerialResult result)
{
    switch (result) {
    case ESerialResult::Ok:
        return "ok";
    case ESerialResult::TimedOut:
        return "timed out";
    case ESerialResult::Gone:
        return "device gone";
    case ESerialResult::Busy:
        return "busy";
    case ESerialResult::NoAccess:
        return "no access";
    case ESerialResult::NoDevice:
        return "no device";
    case ESerialResult::NotSerial:
        return "not a serial device";
    case ESerialResult::IoError:
        return "I/O error";
    }
    return "I/O error";
}

// Whether the system tells who holds a device that refused an open as busy.
enum class EHolderSearch {
    NotOffered, // the system does not tell which process holds a device
    Found,      // the holding process is named
    NotFound,   // none of the processes this user may look at holds it
};

// A process that has a device open.
struct SHoldingProcess {
    qint64 pid = 0;
    QString program; // its program name, printable and short; may be empty
};

// The processes holding a device, as far as the system tells. A program's children may share
// its descriptor, so there may be several.
struct SDeviceHolders {
    EHolderSearch search = EHolderSearch::NotOffered;
    QList<SHoldingProcess> processes; // Found: one or more
};

// What the system tells about a refused open beside its result, as values: the front ends say
// it in their own words. Each field belongs to one result and is empty for the others.
struct SOpenRefusal {
    QString device;        // what the name led to, as this system names it; empty: nothing
    SDeviceHolders holders; // Busy
    QString accessGroup;   // NoAccess: a group (never root) whose members may open the device;
                           // empty when joining a group would not let this user in
    QString notSerialKind; // NotSerial: what the name leads to instead, e.g. "a FIFO"
};

// The end of a read or write: why it ended and how many bytes it moved before that. A read or
// write that ends early still reports the bytes it did move.
struct SSerialIo {
    ESerialResult result = ESerialResult::Ok;
    int count = 0;
};

// The serial device seam: one open device with a fixed line configuration.
// Real: termios on a tty (CPosixSerialDevice), a COM device on Windows (CWinSerialDevice). Double: a scripted logger on a virtual clock.
class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;
    // Opens the device named like "COM7" or "\\.\COM12" exclusively and configures it raw,
    // 8-N-1, no flow control, DTR and RTS off, at `baud`. Ok, or why not (the device is then
    // closed): Busy, NoAccess, NoDevice, NotSerial, IoError.
    virtual ESerialResult Open(const QString& deviceName, uint32_t baud) = 0;
    // What the system told about the last refused Open beside its result; empty after a
    // successful one, and from devices that have nothing to add.
    virtual SOpenRefusal OpenRefusal() const { return {}; }
    virtual bool SetTimeouts(const SCommTimeouts& timeouts) = 0;
    // Reads up to `len` bytes under the time-outs, never blocking beyond them: Ok with all of
    // them, TimedOut with fewer (0 when nothing came), Gone once the device has vanished (at
    // once, with nothing, on every later read), NoDevice when none is open, IoError.
    virtual SSerialIo Read(uint8_t* buffer, int len) = 0;
    // Hands all `len` bytes to the driver: Ok, TimedOut, Gone, NoDevice or IoError, with the
    // count handed over before the end.
    virtual SSerialIo Write(const uint8_t* data, int len) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // True once the device has gone away under the open port; cleared by Close.
    virtual bool HasVanished() const = 0;
};

using SerialDeviceFactory = std::function<std::unique_ptr<ISerialDevice>()>;

// The serial devices of the system the program runs on.
SerialDeviceFactory SystemSerialDeviceFactory();
