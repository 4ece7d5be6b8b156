#pragma once
#include <QString>

// Shown by a second start before it ends.
inline constexpr char kSecondInstanceMessage[] =
    "One instance of Tarnwick is already running.\nMultiple instances are not allowed.";

// The per-user guard against a second running copy: an exclusive lock on a lock file, held
// for as long as this object lives (the application keeps it for the whole run). The kernel
// drops the lock when the process ends in any way, a crash included, so a stale file never
// blocks the next start.
class CSingleInstanceLock {
public:
    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // False only when another live process holds the lock. Every other outcome, a lock file
    // that cannot be created included, lets this start run as the first instance.
    bool Acquire();

    // $XDG_RUNTIME_DIR/MySpecialMutexTarnwick.lock, or, without a runtime folder, the temp
    // folder with the user id in the name.
    static QString LockFilePath();

private:
    int m_fd = -1;
};
