#pragma once
#include <QString>

#include <cstdint>

// Shown by a second start before it ends.
inline constexpr char kSecondInstanceMessage[] =
    "One instance of Tarnwick is already running.\nMultiple instances are not allowed.";

// The per-user guard against a second running copy, held for as long as this object lives
// (the application keeps it for the whole run). On Windows it is the named mutex
// "MySpecialMutexTarnwick" of the user's session; on Linux an exclusive lock on a lock file of
// that name. The system drops either when the process ends in any way, a crash included, so a
// stale lock never blocks the next start.
class CSingleInstanceLock {
public:
    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // False only when another live process holds the lock. Every other outcome, a lock that
    // cannot be created included, lets this start run as the first instance.
    bool Acquire();

    // What the lock is known by. Linux: the lock file,
    // $XDG_RUNTIME_DIR/MySpecialMutexTarnwick.lock, or, without a runtime folder, the temp
    // folder with the user id in the name. Windows: the mutex's name, MySpecialMutexTarnwick.
    static QString LockName();

private:
    // The lock file's descriptor or the mutex's handle; kNoLock while nothing is held.
    static constexpr std::intptr_t kNoLock = -1;
    std::intptr_t m_lock = kNoLock;
};
