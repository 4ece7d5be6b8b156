#pragma once
#include "VirtualClock.h"
#include "platform/SerialDevice.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// An in-process logger on the virtual clock. Bytes it "sends" become readable at a virtual
// time; every write the updater makes is recorded with its virtual time stamp and handed to a
// responder, which may queue replies. It outlives the devices made from it, so a test can
// look at everything after the port was closed.
class CScriptedLogger {
public:
    struct SWrite {
        uint32_t at;
        QByteArray bytes;
    };
    struct SOpen {
        uint32_t at;
        QString name;
        uint32_t baud;
    };

    explicit CScriptedLogger(CVirtualClock& clock) : m_clock(clock) {}

    // Called after every write with the bytes of that write.
    std::function<void(CScriptedLogger&, const QByteArray&)> onWrite;
    // Called with each complete line the updater sent (the text before a CR, LFs dropped);
    // fed from the writes, so a byte-by-byte command is seen as one line.
    std::function<void(CScriptedLogger&, const QByteArray&)> onLine;

    // Makes `bytes` readable from now + delayMs on, all at once.
    void Reply(const QByteArray& bytes, uint32_t delayMs = 0);
    // Makes `bytes` readable one by one, the first at now + delayMs, then one every gapMs.
    void ReplyPaced(const QByteArray& bytes, uint32_t delayMs, uint32_t gapMs);
    void ClearPending() { m_pending.clear(); }
    size_t PendingBytes() const { return m_pending.size(); }

    // Faults.
    ESerialResult openResult = ESerialResult::Ok; // what Open reports; Ok opens
    int opensRefused = 0;   // this many opens from now on find no device, then openResult holds
    SOpenRefusal openRefusal;                     // what the device tells about a refusal
    bool vanished = false;  // reads return nothing at once, writes fail: the device is gone

    // What happened.
    std::vector<SWrite> writes;
    std::vector<SOpen> opens;
    std::vector<SCommTimeouts> timeoutsApplied;
    int closes = 0;
    bool open = false;
    QByteArray AllWritten() const;

    SerialDeviceFactory Factory();
    CVirtualClock& Clock() { return m_clock; }

    // Used by the device.
    ESerialResult Opening(const QString& deviceName, uint32_t baud);
    void TimeoutsSet(const SCommTimeouts& timeouts) { timeoutsApplied.push_back(timeouts); }
    SSerialIo Read(uint8_t* buffer, int len, const SCommTimeouts& timeouts);
    SSerialIo Write(const uint8_t* data, int len);

private:
    struct SPending {
        uint32_t at;
        uint8_t byte;
    };
    CVirtualClock& m_clock;
    std::deque<SPending> m_pending;
    QByteArray m_lineBuffer;
};
