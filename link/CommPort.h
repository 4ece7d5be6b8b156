#pragma once
#include "platform/SerialDevice.h"

#include <QString>

#include <cstdint>
#include <memory>

// Time-out sets used by the logger work (one-byte reads give up after multiplier + constant).
inline constexpr uint32_t kOpenTimeoutMs = 2000;          // applied by Open: 4000 ms per byte
inline constexpr uint32_t kUsbTransferTimeoutMs = 4000;   // transfer wait, USB: 8000 ms
inline constexpr uint32_t kRs232TransferTimeoutMs = 2000; // transfer wait, RS232: 4000 ms
inline constexpr SCommTimeouts ShortTimeouts{1, 1, 1, 0, 0}; // 2 ms

// Driver queue sizes the port asks for, in bytes.
inline constexpr int kCommQueueBytes = 1024;

// The one object through which the updater talks to a logger: an owner of an open serial
// device with a fixed line configuration. Every read or write first tests the device and does
// nothing when none is open.
class CCommPort {
public:
    explicit CCommPort(SerialDeviceFactory factory);
    virtual ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    // Opens and configures the device; fails when one is already open.
    bool Open(const QString& deviceName, uint32_t baud);
    // Read interval, read multiplier and read constant all `ms`; no write time-out.
    bool SetTimeouts(uint32_t ms);
    bool SetTimeouts(const SCommTimeouts& timeouts);

    bool IsOpen() const { return m_hComm != nullptr; }
    // One single-byte read; false when no byte came (or no device is open).
    bool ReadByte(uint8_t& byte);
    // Writes the bytes in one call; nothing happens without an open device.
    void Write(const uint8_t* data, int len);
    void WriteByte(uint8_t byte) { Write(&byte, 1); }
    // Closes the device if one is open.
    void Close();

    // Why the last Open failed (Busy, NoAccess, NotSerial, ...); Ok after a successful one.
    ESerialResult LastOpenError() const { return m_lastOpenResult; }
    // What the system told about that failure beside it; empty after a successful Open.
    const SOpenRefusal& LastOpenRefusal() const { return m_lastOpenRefusal; }

private:
    SerialDeviceFactory m_factory;
    std::unique_ptr<ISerialDevice> m_hComm; // null: the invalid handle
    ESerialResult m_lastOpenResult = ESerialResult::Ok;
    SOpenRefusal m_lastOpenRefusal;
};

// "COM%d" up to port 9, "\\.\COM%d" from 10 on.
QString ComDeviceName(int portNumber);
