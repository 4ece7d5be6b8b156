#include "platform/StopSignal.h"

#include <chrono>

void CStopSignal::Raise()
{
    {
        // Taken so that a waiter between its check and its wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRaised.store(true, std::memory_order_release);
    }
    m_raised.notify_all();
}

void CStopSignal::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRaised.store(false, std::memory_order_release);
}

bool CStopSignal::WaitFor(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_raised.wait_for(lock, std::chrono::milliseconds(ms), [this] { return IsRaised(); });
}
