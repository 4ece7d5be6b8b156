#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockName = QStringLiteral("MySpecialMutexTarnwick");

}  // namespace

CSingleInstanceLock::~CSingleInstanceLock()
{
    if (m_lock != kNoLock)
        ::close(static_cast<int>(m_lock));
}

QString CSingleInstanceLock::LockName()
{
    const QString strRuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!strRuntimeDir.isEmpty())
        return strRuntimeDir + QLatin1Char('/') + kLockName + QStringLiteral(".lock");
    return QDir::tempPath() + QLatin1Char('/')
        + QStringLiteral("%1-%2.lock").arg(kLockName).arg(::getuid());
}

bool CSingleInstanceLock::Acquire()
{
    if (m_lock != kNoLock)
        return true;
    // Close-on-exec: a browser started from the updater must not inherit the lock and keep
    // it after the updater has ended. No-follow: in a shared temp folder the name must not
    // lead to another user's file.
    const int fd = ::open(QFile::encodeName(LockName()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)) {
        // Someone else's file under our name must not stop this user's start.
        ::close(fd);
        return true;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_lock = fd;
        return true;
    }
    const bool bHeldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !bHeldElsewhere;
}
