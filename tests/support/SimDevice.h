#pragma once
#include "VirtualClock.h"
#include "platform/SerialDevice.h"
#include "sim/SimLogger.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The simulator's logger on the virtual clock, as a serial line the updater can open. A read
// waits as its time-outs say: the clock moves on to the next byte the logger has due, or by
// the whole time-out when nothing comes in time. A write hands the bytes to the logger at the
// current virtual time. When the logger pulls its cable, or a test sets `vanished`, the line
// behaves as a vanished device: reads bring nothing at once, writes fail, opening fails.
// Needs tarnwick_sim linked after the support library.
class CSimLine {
public:
    struct SEvent {
        uint32_t at;
        QString text;
    };

    CSimLine(CVirtualClock& clock, SSimConfig config);
    CSimLine(const CSimLine&) = delete;
    CSimLine& operator=(const CSimLine&) = delete;

    SerialDeviceFactory Factory();
    CSimLogger& Logger() { return m_logger; }

    bool vanished = false;
    int opens = 0;
    int closes = 0;
    bool open = false;
    // The logger's own account (stages entered, faults, frames), with virtual times.
    std::vector<SEvent> events;
    // When the first event starting with `prefix` happened.
    std::optional<uint32_t> FirstEventAt(const QString& prefix) const;

    // Used by the device.
    ESerialResult Opening(const QString& deviceName, uint32_t baud);
    void TimeoutsSet(const SCommTimeouts&) {}
    SSerialIo Read(uint8_t* buffer, int len, const SCommTimeouts& timeouts);
    SSerialIo Write(const uint8_t* data, int len);

private:
    void Collect();

    CVirtualClock& m_clock;
    CSimLogger m_logger;
    QByteArray m_arrived; // answer bytes due and not yet read
};
