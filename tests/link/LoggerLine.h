#pragma once
#include "ScriptedLogger.h"
#include "VirtualClock.h"
#include "link/CommPort.h"

#include <QByteArray>
#include <QString>

#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

// A scripted logger on an open port, as the protocol runs it: ShortTimeouts in force, the
// virtual clock at `start`. Times handed out are relative to `start`.
struct SLoggerLine {
    explicit SLoggerLine(uint32_t startAt = 5000) : clock(startAt), start(startAt)
    {
        port.Open(QStringLiteral("COM3"), 115200);
        port.SetTimeouts(ShortTimeouts);
    }

    uint32_t Elapsed() { return clock.GetTickCount() - start; }

    // Every write as (time since start, bytes).
    std::vector<std::pair<uint32_t, QByteArray>> Writes() const
    {
        std::vector<std::pair<uint32_t, QByteArray>> all;
        for (const CScriptedLogger::SWrite& w : logger.writes)
            all.emplace_back(w.at - start, w.bytes);
        return all;
    }

    CVirtualClock clock;
    CScriptedLogger logger{clock};
    CCommPort port{logger.Factory()};
    uint32_t start;
};
