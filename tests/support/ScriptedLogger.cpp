/*
 * Keeps a queue of bytes, each readable from a virtual time. Reply and ReplyPaced append to it,
 * and Read consumes it and moves the virtual clock forward as if it had waited. Write records each
 * write and hands it to onWrite, then to onLine a line at a time. Opening logs every open attempt
 * and applies the refusal faults. Factory makes devices that forward to these methods.
 */
#include "ScriptedLogger.h"

#include "LineDevice.h"

ESerialResult CScriptedLogger::Opening(const QString& deviceName, uint32_t baud)
{
    opens.push_back({m_clock.GetTickCount(), deviceName, baud});
    // Refusals come before openResult: with opensRefused = 2, the first two opens find no device
    // and the third gets openResult.
    if (opensRefused > 0) {
        --opensRefused;
        return ESerialResult::NoDevice;
    }
    return openResult;
}

void CScriptedLogger::Reply(const QByteArray& bytes, uint32_t delayMs)
{
    ReplyPaced(bytes, delayMs, 0);
}

void CScriptedLogger::ReplyPaced(const QByteArray& bytes, uint32_t delayMs, uint32_t gapMs)
{
    uint32_t at = m_clock.GetTickCount() + delayMs;
    // Bytes queued earlier stay ahead of these ones.
    if (!m_pending.empty() && static_cast<int32_t>(m_pending.back().at - at) > 0)
        at = m_pending.back().at;
    // Example: if the queue ends at tick 2000 and now + delay is 1500, the new bytes start at
    // 2000; with gapMs = 0 all of them share one time.
    for (char c : bytes) {
        m_pending.push_back({at, static_cast<uint8_t>(c)});
        at += gapMs;
    }
}

QByteArray CScriptedLogger::AllWritten() const
{
    QByteArray all;
    for (const SWrite& w : writes)
        all += w.bytes;
    return all;
}

SerialDeviceFactory CScriptedLogger::Factory()
{
    return [this]() -> std::unique_ptr<ISerialDevice> {
        return std::make_unique<CLineDevice<CScriptedLogger>>(*this);
    };
}

SSerialIo CScriptedLogger::Read(uint8_t* buffer, int len, const SCommTimeouts& timeouts)
{
    if (vanished)
        return {ESerialResult::Gone, 0};
    if (len <= 0)
        return {ESerialResult::Ok, 0};
    // The wait is multiplier × len + constant; with a multiplier of 0 and a constant of 100 every
    // read waits at most 100 ms, whatever its length.
    const uint32_t waitMs = timeouts.ReadTotalTimeoutMultiplier * static_cast<uint32_t>(len) +
                            timeouts.ReadTotalTimeoutConstant;
    const uint32_t now = m_clock.GetTickCount();
    int count = 0;
    while (count < len && !m_pending.empty()) {
        const SPending next = m_pending.front();
        const int32_t dueIn = static_cast<int32_t>(next.at - now);
        if (dueIn > 0) {
            // A first byte due within the wait makes the clock jump to its time. Once any byte has
            // been read, the read stops at the first byte that is not yet due instead of waiting
            // longer.
            if (count > 0 || static_cast<uint32_t>(dueIn) > waitMs)
                break;
            m_clock.Set(next.at); // the read waits for the byte to arrive
        }
        m_pending.pop_front();
        buffer[count++] = next.byte;
    }
    // An empty read uses up its whole wait, as a real timed-out read would.
    if (count == 0)
        m_clock.Set(now + waitMs);
    // Any short read reports TimedOut, even when some bytes came.
    return {count == len ? ESerialResult::Ok : ESerialResult::TimedOut, count};
}

SSerialIo CScriptedLogger::Write(const uint8_t* data, int len)
{
    if (vanished)
        return {ESerialResult::Gone, 0};
    const QByteArray bytes(reinterpret_cast<const char*>(data), len);
    writes.push_back({m_clock.GetTickCount(), bytes});
    if (onWrite)
        onWrite(*this, bytes);
    // Lines are split on CR with LF dropped; a partial line is kept across writes, apart from any
    // fake logger's own buffer.
    if (onLine) {
        for (char c : bytes) {
            if (c == '\r') {
                const QByteArray line = m_lineBuffer;
                m_lineBuffer.clear();
                onLine(*this, line);
            } else if (c != '\n') {
                m_lineBuffer += c;
            }
        }
    }
    return {ESerialResult::Ok, len};
}
