#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A stop request raised by one thread and waited on by another. Raising wakes every wait at
// once; the flag stays raised until the owner clears it for the next command.
class CStopSignal {
public:
    void Raise();
    void Clear();
    bool IsRaised() const { return m_bRaised.load(std::memory_order_acquire); }
    // Waits up to `ms` milliseconds of real time; true when the signal was raised meanwhile.
    bool WaitFor(uint32_t ms);

private:
    std::atomic<bool> m_bRaised{false};
    std::mutex m_mutex;
    std::condition_variable m_raised;
};
