#include "platform/TimerResolution.h"

// The kernel's sleeps and timers already wake within a fraction of a millisecond: nothing to ask.
CFineTimerResolution::CFineTimerResolution() : m_bHeld(true) {}

CFineTimerResolution::~CFineTimerResolution() = default;
