/*
 * Joins CLineDevice to an in-process simulated logger on the virtual clock. Write hands the bytes
 * to the logger with the current tick. Collect moves what the logger has due by now into m_arrived
 * and turns an unplug request into vanished. Read alternates Collect with moving the clock to the
 * logger's next event or the time-out. Logger events are stored with their tick, so FirstEventAt
 * can find the first one that matches.
 */
#include "SimDevice.h"

#include "LineDevice.h"

#include <algorithm>
#include <cstring>
#include <memory>

ESerialResult CSimLine::Opening(const QString&, uint32_t)
{
    // Every attempt is counted, refused ones included.
    ++opens;
    return vanished ? ESerialResult::NoDevice : ESerialResult::Ok;
}

CSimLine::CSimLine(CVirtualClock& clock, SSimConfig config)
    : m_clock(clock), m_logger(std::move(config))
{
    m_logger.onEvent = [this](const QString& text) {
        events.push_back({m_clock.GetTickCount(), text});
    };
}

SerialDeviceFactory CSimLine::Factory()
{
    return [this]() -> std::unique_ptr<ISerialDevice> { return std::make_unique<CLineDevice<CSimLine>>(*this); };
}

std::optional<uint32_t> CSimLine::FirstEventAt(const QString& prefix) const
{
    for (const SEvent& event : events) {
        if (event.text.startsWith(prefix))
            return event.at;
    }
    return std::nullopt;
}

void CSimLine::Collect()
{
    m_arrived += m_logger.TakeDue(m_clock.GetTickCount());
    // Nothing here resets vanished, so after an unplug every later read and write reports Gone.
    if (m_logger.UnplugRequested())
        vanished = true;
    if (vanished)
        m_arrived.clear(); // what was on its way is lost with the cable
}

SSerialIo CSimLine::Read(uint8_t* buffer, int len, const SCommTimeouts& timeouts)
{
    if (vanished)
        return {ESerialResult::Gone, 0};
    if (len <= 0)
        return {ESerialResult::Ok, 0};
    const uint32_t waitMs = timeouts.ReadTotalTimeoutMultiplier * static_cast<uint32_t>(len) +
                            timeouts.ReadTotalTimeoutConstant;
    const uint32_t giveUpAt = m_clock.GetTickCount() + waitMs;
    for (;;) {
        Collect();
        if (!m_arrived.isEmpty() || vanished)
            break;
        const uint32_t now = m_clock.GetTickCount();
        // Equality is enough because wakeAt is clamped to giveUpAt, so the clock lands exactly on
        // it.
        if (now == giveUpAt)
            break;
        // Wake at the logger's next event (a byte, or a step that may produce one), but never
        // later than the time-out and never without moving on.
        uint32_t wakeAt = giveUpAt;
        if (const auto next = m_logger.NextEventMs())
            wakeAt = static_cast<uint32_t>(std::clamp<uint64_t>(*next, uint64_t{now} + 1, giveUpAt));
        m_clock.Set(wakeAt);
    }
    // Bytes beyond len stay in m_arrived for the next read.
    const int count = static_cast<int>(std::min<qsizetype>(len, m_arrived.size()));
    std::memcpy(buffer, m_arrived.constData(), static_cast<size_t>(count));
    m_arrived.remove(0, count);
    if (count == len)
        return {ESerialResult::Ok, count};
    // A short read reports Gone if the line was unplugged while waiting, otherwise TimedOut.
    return {vanished ? ESerialResult::Gone : ESerialResult::TimedOut, count};
}

SSerialIo CSimLine::Write(const uint8_t* data, int len)
{
    if (vanished)
        return {ESerialResult::Gone, 0};
    m_logger.Receive(QByteArray(reinterpret_cast<const char*>(data), len), m_clock.GetTickCount());
    // Collecting right after Receive picks up an answer or an unplug the write caused at this
    // tick.
    Collect();
    return {ESerialResult::Ok, len};
}
