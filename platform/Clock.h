#pragma once
#include <cstdint>

class CStopSignal;

// The clock seam. Every pause and every deadline in the logger work goes through it, so that
// a test can replace real time by a virtual clock whose sleeps advance at once.
class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like the platform tick count.
    virtual uint32_t GetTickCount() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // A pause that a stop request may cut short. A clock without real time has nothing to cut:
    // its pause passes at once either way.
    virtual void SleepUnlessStopped(uint32_t ms, CStopSignal& stop)
    {
        (void)stop;
        Sleep(ms);
    }
};

// True when `now` lies after `deadline`, also across the 32-bit wrap of the tick count.
inline bool TickIsPast(uint32_t now, uint32_t deadline)
{
    return static_cast<int32_t>(now - deadline) > 0;
}

// Real time: the monotonic clock.
class CSteadyClock final : public IClock {
public:
    CSteadyClock();
    uint32_t GetTickCount() override;
    void Sleep(uint32_t ms) override;
    void SleepUnlessStopped(uint32_t ms, CStopSignal& stop) override;

private:
    int64_t m_startNs;
};

// The process-wide real clock.
IClock& SystemClock();
