/*
 * Real time for the clock seam: ticks count from the clock's construction on the monotonic clock,
 * and the stoppable pause waits on the stop signal.
 */
#include "Clock.h"

#include "platform/StopSignal.h"

#include <chrono>
#include <thread>

namespace {
int64_t MonotonicNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

CSteadyClock::CSteadyClock() : m_startNs(MonotonicNs()) {}

uint32_t CSteadyClock::GetTickCount()
{
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days, as the interface
    // allows.
    return static_cast<uint32_t>((MonotonicNs() - m_startNs) / 1000000);
}

void CSteadyClock::Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CSteadyClock::SleepUnlessStopped(uint32_t ms, CStopSignal& stop)
{
    stop.WaitFor(ms);
}

IClock& SystemClock()
{
    // Built on first call, so ticks count from first use.
    static CSteadyClock clock;
    return clock;
}
