#pragma once
#include "platform/SerialDevice.h"

#include <QString>

// A serial device over an in-process test line. The line decides whether an open succeeds
// (`Opening`, and what a refusal tells through its `openRefusal` when it has one), sees every
// set of time-outs (`TimeoutsSet`) and answers reads and writes; the device keeps its own open
// state and marks opens and closes on the line, so a test can look at the line after the
// updater has deleted the device. A closed device reads and writes nothing.
template <typename Line>
class CLineDevice final : public ISerialDevice {
public:
    explicit CLineDevice(Line& line) : m_line(line) {}
    ~CLineDevice() override { CLineDevice::Close(); }

    ESerialResult Open(const QString& deviceName, uint32_t baud) override
    {
        const ESerialResult result = m_line.Opening(deviceName, baud);
        if (result != ESerialResult::Ok) {
            if constexpr (requires { m_line.openRefusal; })
                m_refusal = m_line.openRefusal;
            return result;
        }
        m_open = true;
        m_line.open = true;
        return ESerialResult::Ok;
    }
    SOpenRefusal OpenRefusal() const override { return m_refusal; }
    bool SetTimeouts(const SCommTimeouts& timeouts) override
    {
        m_timeouts = timeouts;
        m_line.TimeoutsSet(timeouts);
        return m_open;
    }
    SSerialIo Read(uint8_t* buffer, int len) override
    {
        if (!m_open)
            return {ESerialResult::NoDevice, 0};
        return m_line.Read(buffer, len, m_timeouts);
    }
    SSerialIo Write(const uint8_t* data, int len) override
    {
        if (!m_open)
            return {ESerialResult::NoDevice, 0};
        return m_line.Write(data, len);
    }
    void Close() override
    {
        if (m_open) {
            m_open = false;
            m_line.open = false;
            ++m_line.closes;
        }
    }
    bool IsOpen() const override { return m_open; }
    bool HasVanished() const override { return m_open && m_line.vanished; }

private:
    Line& m_line;
    SCommTimeouts m_timeouts;
    bool m_open = false;
    SOpenRefusal m_refusal;
};
