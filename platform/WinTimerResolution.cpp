#include "platform/TimerResolution.h"

#include <windows.h>
#include <timeapi.h>

namespace {
// The finest period the multimedia timer offers, and what a 10 ms tick needs to keep its length.
constexpr UINT kFinestTimerPeriodMs = 1;
} // namespace

CFineTimerResolution::CFineTimerResolution()
{
    // Raises the resolution of Sleep, waits with a time-out and Qt's timers for the whole
    // process; the system keeps the finest period any holder asked for.
    m_bHeld = timeBeginPeriod(kFinestTimerPeriodMs) == TIMERR_NOERROR;
}

CFineTimerResolution::~CFineTimerResolution()
{
    // Only a granted request is undone: each timeBeginPeriod needs exactly one timeEndPeriod.
    if (m_bHeld)
        timeEndPeriod(kFinestTimerPeriodMs);
}
