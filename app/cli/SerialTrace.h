#pragma once
#include "platform/Clock.h"
#include "platform/SerialDevice.h"

#include <QFile>
#include <QString>

#include <cstdint>

// A support trace of the serial line. Each line is the milliseconds since the trace began, a
// direction, the bytes in hex and, for bytes, the same bytes as text between bars:
//      1000 = open COM7 (/dev/ttyS6) 115200 baud: ok    the port opened, and the device it is
//      1234 > 46 0D 0A  |F\r\n|                          bytes written to the logger
//      1338 < 46 2C 34  |F,4|                            bytes read from the logger
//      1400 = close
// In the text a printable ASCII character stands for itself (a backslash doubled), CR and LF
// read \r and \n, and every other byte is a '.': the hex beside it says which. Reads and writes
// of one direction within the same millisecond share a line, up to kBytesPerLine bytes, since
// the line protocol reads its replies one byte at a time.
class CSerialTrace {
public:
    static constexpr int kBytesPerLine = 32;

    explicit CSerialTrace(IClock& clock);
    ~CSerialTrace();
    CSerialTrace(const CSerialTrace&) = delete;
    CSerialTrace& operator=(const CSerialTrace&) = delete;

    // Creates the file readable by its owner only, or empties an existing regular file; false
    // with the reason in `error` when it cannot. A symbolic link, FIFO, device or folder at
    // `path` is refused untouched, and then `pbRefused` (when given) is set.
    bool Open(const QString& path, QString& error, bool* pbRefused = nullptr);
    void Sent(const uint8_t* data, int len);
    void Received(const uint8_t* data, int len);
    void Note(const QString& text);
    void Flush();

private:
    void Add(char direction, const uint8_t* data, int len);
    void WritePending();
    void WriteLine(uint32_t elapsed, char direction, const QByteArray& text);
    uint32_t Elapsed();

    IClock& m_clock;
    uint32_t m_startTick;
    QFile m_file;
    // Bytes not yet written: their direction and the time of the first of them.
    char m_pendingDirection = 0;
    uint32_t m_pendingElapsed = 0;
    QByteArray m_pending;
};

// A serial device that hands every call to `inner` and writes what went over the line into
// the trace. Reads that bring nothing are not written down.
class CTracingSerialDevice final : public ISerialDevice {
public:
    CTracingSerialDevice(std::unique_ptr<ISerialDevice> inner, CSerialTrace& trace);

    ESerialResult Open(const QString& deviceName, uint32_t baud) override;
    SOpenRefusal OpenRefusal() const override { return m_inner->OpenRefusal(); }
    bool SetTimeouts(const SCommTimeouts& timeouts) override;
    SSerialIo Read(uint8_t* buffer, int len) override;
    SSerialIo Write(const uint8_t* data, int len) override;
    void Close() override;
    bool IsOpen() const override;
    bool HasVanished() const override;

private:
    std::unique_ptr<ISerialDevice> m_inner;
    CSerialTrace& m_trace;
};

// Devices from `inner`, each traced into `trace`, which must outlive them.
SerialDeviceFactory TracingDeviceFactory(SerialDeviceFactory inner, CSerialTrace& trace);
