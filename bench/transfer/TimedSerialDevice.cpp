/*
 * Times every read and write of a serial device. The factory returned here builds the real device
 * and wraps it in a decorator that forwards each call and adds the steady-clock time it took to
 * one shared SLineTimes. Reads with a positive count are booked as answer reads and all others as
 * empty reads. Open, timeouts, close and the state queries pass through untimed.
 */
#include "TimedSerialDevice.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

int64_t NowNs()
{
    // steady_clock is monotonic, so a difference never goes negative when the wall clock is set.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class CTimedSerialDevice final : public ISerialDevice {
public:
    CTimedSerialDevice(std::unique_ptr<ISerialDevice> real, SLineTimes& times)
        : m_real(std::move(real)), m_times(times) {}

    ESerialResult Open(const QString& deviceName, uint32_t baud) override { return m_real->Open(deviceName, baud); }
    bool SetTimeouts(const SCommTimeouts& timeouts) override { return m_real->SetTimeouts(timeouts); }
    SSerialIo Read(uint8_t* buffer, int len) override
    {
        const int64_t start = NowNs();
        const SSerialIo got = m_real->Read(buffer, len);
        const int64_t spent = NowNs() - start;
        // A read with a count of zero or less, such as one that ran out of time, goes to the empty
        // totals.
        if (got.count > 0) {
            m_times.answerReadNs += spent;
            ++m_times.answerReads;
            m_times.longestAnswerReadNs = std::max(m_times.longestAnswerReadNs, spent);
        } else {
            m_times.emptyReadNs += spent;
            ++m_times.emptyReads;
            m_times.longestEmptyReadNs = std::max(m_times.longestEmptyReadNs, spent);
        }
        return got;
    }
    SSerialIo Write(const uint8_t* data, int len) override
    {
        const int64_t start = NowNs();
        const SSerialIo done = m_real->Write(data, len);
        const int64_t spent = NowNs() - start;
        m_times.writeNs += spent;
        m_times.longestWriteNs = std::max(m_times.longestWriteNs, spent);
        return done;
    }
    void Close() override { m_real->Close(); }
    bool IsOpen() const override { return m_real->IsOpen(); }
    bool HasVanished() const override { return m_real->HasVanished(); }

private:
    std::unique_ptr<ISerialDevice> m_real;
    SLineTimes& m_times;
};

} // namespace

SerialDeviceFactory TimedSerialDeviceFactory(SerialDeviceFactory real, SLineTimes& times)
{
    // times is captured by reference. Every device made shares the one struct, which must outlive
    // the factory and all its devices.
    return [real = std::move(real), &times] {
        return std::make_unique<CTimedSerialDevice>(real(), times);
    };
}
