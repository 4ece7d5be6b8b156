#pragma once
#include "platform/Clock.h"

// A clock whose sleeps advance time at once: a nine-second detection runs in microseconds and
// its timing can be asserted to the millisecond.
class CVirtualClock final : public IClock {
public:
    explicit CVirtualClock(uint32_t start = 0) : m_now(start) {}
    uint32_t GetTickCount() override { return m_now; }
    void Sleep(uint32_t ms) override { m_now += ms; }
    void Advance(uint32_t ms) { m_now += ms; }
    void Set(uint32_t now) { m_now = now; }

private:
    uint32_t m_now;
};
