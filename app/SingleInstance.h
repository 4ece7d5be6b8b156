#pragma once
#include <QString>
#include <QStringList>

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

    // False only when another live process holds the lock. Every other outcome lets this start
    // run as the first instance; when no lock could be taken anywhere, NotLockedReason says why.
    bool Acquire();

    // Why this start runs without the lock, for the user; empty when it holds it (and when
    // another process does).
    const QString& NotLockedReason() const { return m_strNotLocked; }

    // What the lock is known by, in the order the places are tried. Linux: the lock file
    // $XDG_RUNTIME_DIR/MySpecialMutexTarnwick.lock, then, when there is no runtime folder or the
    // lock cannot be taken there, the same name in the private folder
    // MySpecialMutexTarnwick-<user id> of the temp folder (made the user's own, 0700; one that
    // is not is left alone). Windows: the mutex's name, MySpecialMutexTarnwick.
    static QStringList LockNames();

private:
    // The lock file's descriptor or the mutex's handle; kNoLock while nothing is held.
    static constexpr std::intptr_t kNoLock = -1;
    std::intptr_t m_lock = kNoLock;
    QString m_strNotLocked;
};
