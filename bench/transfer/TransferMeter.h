#pragma once
#include <cstdint>

// Wall time and the process's CPU time over one transfer, and how the ticks went.
class CTransferMeter {
public:
    void Start();
    void Stop();
    // Around each tick of timer 1.
    void TickBegins();
    void TickEnds();

    double WallSeconds() const { return double(m_wallEndNs - m_wallStartNs) / 1e9; }
    double CpuSeconds() const { return double(m_cpuEndUs - m_cpuStartUs) / 1e6; }
    int Ticks() const { return m_nTicks; }
    double MeanTickMs() const { return m_nTicks > 0 ? double(m_tickBusyNs) / 1e6 / m_nTicks : 0.0; }
    double LongestTickMs() const { return double(m_longestTickNs) / 1e6; }
    // Tick starts that came more than `lateMs` after the one before.
    int LateStarts() const { return m_nLateStarts; }
    double LongestGapMs() const { return double(m_longestGapNs) / 1e6; }

    static constexpr int64_t kLateGapNs = 11'000'000; // a 10 ms timer that slipped past 11 ms

private:
    static int64_t NowNs();
    static int64_t CpuUs();

    int64_t m_wallStartNs = 0;
    int64_t m_wallEndNs = 0;
    int64_t m_cpuStartUs = 0;
    int64_t m_cpuEndUs = 0;
    int64_t m_tickStartNs = 0;
    int64_t m_previousTickStartNs = 0;
    int64_t m_tickBusyNs = 0;
    int64_t m_longestTickNs = 0;
    int64_t m_longestGapNs = 0;
    int m_nTicks = 0;
    int m_nLateStarts = 0;
};
