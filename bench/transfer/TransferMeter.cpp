/*
 * Records wall time on the steady clock and the process's own user and system CPU time between
 * Start and Stop, and times each tick between TickBegins and TickEnds. Start seeds the previous
 * tick start, so the first gap is measured from Start. A gap longer than kLateGapNs counts as a
 * late start.
 */
#include "TransferMeter.h"

#include <algorithm>
#include <chrono>

#include <sys/resource.h>

int64_t CTransferMeter::NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t CTransferMeter::CpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // For example, 2 s and 250000 µs give 2250000 µs.
    const auto us = [](const timeval& t) { return int64_t(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

void CTransferMeter::Start()
{
    m_cpuStartUs = CpuUs();
    m_wallStartNs = NowNs();
    m_previousTickStartNs = m_wallStartNs;
}

void CTransferMeter::Stop()
{
    m_wallEndNs = NowNs();
    m_cpuEndUs = CpuUs();
}

void CTransferMeter::TickBegins()
{
    m_tickStartNs = NowNs();
    const int64_t gap = m_tickStartNs - m_previousTickStartNs;
    m_longestGapNs = std::max(m_longestGapNs, gap);
    if (gap > kLateGapNs)
        ++m_nLateStarts;
    m_previousTickStartNs = m_tickStartNs;
}

void CTransferMeter::TickEnds()
{
    const int64_t busy = NowNs() - m_tickStartNs;
    m_tickBusyNs += busy;
    m_longestTickNs = std::max(m_longestTickNs, busy);
    ++m_nTicks;
}
