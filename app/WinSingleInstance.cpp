#include "app/SingleInstance.h"

#include <windows.h>

namespace {

// In the session's own namespace (no "Global\" prefix): each user signed in to the machine may
// run Tarnwick once.
constexpr wchar_t kMutexName[] = L"MySpecialMutexTarnwick";

}  // namespace

CSingleInstanceLock::~CSingleInstanceLock()
{
    // The named mutex disappears with its last handle.
    if (m_lock != kNoLock)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_lock));
}

QStringList CSingleInstanceLock::LockNames()
{
    return {QString::fromWCharArray(kMutexName)};
}

bool CSingleInstanceLock::Acquire()
{
    if (m_lock != kNoLock)
        return true;
    m_strNotLocked.clear();
    // Cleared first: only an error set by this call may count.
    ::SetLastError(ERROR_SUCCESS);
    const HANDLE hMutex = ::CreateMutexW(nullptr, TRUE, kMutexName);
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        // The handle opened the running instance's mutex; holding it would keep that alive.
        if (hMutex)
            ::CloseHandle(hMutex);
        return false;
    }
    // Any other outcome, a failure with another error included, counts as the first instance.
    if (hMutex)
        m_lock = reinterpret_cast<std::intptr_t>(hMutex);
    else
        m_strNotLocked = QStringLiteral("the mutex %1 could not be created (error %2)")
                             .arg(QString::fromWCharArray(kMutexName))
                             .arg(error);
    return true;
}
