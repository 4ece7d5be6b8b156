#include "app/SingleInstance.h"

#include "platform/PrivateFolder.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockName = QStringLiteral("MySpecialMutexTarnwick");
// Permission bits of the group and of everyone else: a private folder has none of them.
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

QString LockFileIn(const QString& folder)
{
    return folder + QLatin1Char('/') + kLockName + QStringLiteral(".lock");
}

// In the shared temp folder, but a folder of this user's own: a lock file placed straight in
// the temp folder could be taken first by anyone.
QString PrivateLockFolder()
{
    return QDir::tempPath() + QLatin1Char('/') + QStringLiteral("%1-%2").arg(kLockName).arg(::getuid());
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the private folder when it is missing and says why it cannot hold the lock when it is
// not one: not a folder of its own (a link planted under its name included), another user's,
// or open to others. Empty when it is usable.
QString PrivateFolderProblem(const QString& folder)
{
    if (!MakePrivateFolders(folder) && !QFileInfo::exists(folder))
        return QStringLiteral("cannot be made");
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return SystemError(errno);
    if (!S_ISDIR(info.st_mode))
        return FileKindText(info.st_mode);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    if ((info.st_mode & kOthersBits) != 0)
        return QStringLiteral("open to other users");
    return {};
}

enum class ELockTry { Taken, HeldElsewhere, Unusable };

// Tries the lock file at `path`; on Taken, `fd` holds it. On Unusable, `problem` says why.
ELockTry TryLockFile(const QString& path, int& fd, QString& problem)
{
    // Close-on-exec: a browser started from the updater must not inherit the lock and keep it
    // after the updater has ended. No-follow: the name must not lead to another file.
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                S_IRUSR | S_IWUSR);
    if (fd < 0) {
        problem = errno == ELOOP ? QStringLiteral("a symbolic link") : SystemError(errno);
        return ELockTry::Unusable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)) {
        // Someone else's file under this name says nothing about this user's copies.
        problem = QStringLiteral("not a file of this user's");
        ::close(fd);
        fd = -1;
        return ELockTry::Unusable;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return ELockTry::Taken;
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error == EWOULDBLOCK)
        return ELockTry::HeldElsewhere;
    problem = SystemError(error);
    return ELockTry::Unusable;
}

}  // namespace

CSingleInstanceLock::~CSingleInstanceLock()
{
    if (m_lock != kNoLock)
        ::close(static_cast<int>(m_lock));
}

QStringList CSingleInstanceLock::LockNames()
{
    QStringList names;
    const QString strRuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!strRuntimeDir.isEmpty())
        names << LockFileIn(strRuntimeDir);
    names << LockFileIn(PrivateLockFolder());
    return names;
}

bool CSingleInstanceLock::Acquire()
{
    if (m_lock != kNoLock)
        return true;
    m_strNotLocked.clear();
    const QString privateFolder = PrivateLockFolder();
    QStringList problems;
    for (const QString& name : LockNames()) {
        // The runtime folder is the user's by the session's say; the private folder is checked.
        if (name == LockFileIn(privateFolder)) {
            const QString folderProblem = PrivateFolderProblem(privateFolder);
            if (!folderProblem.isEmpty()) {
                problems << QStringLiteral("%1: %2").arg(privateFolder, folderProblem);
                continue;
            }
        }
        int fd = -1;
        QString problem;
        switch (TryLockFile(name, fd, problem)) {
        case ELockTry::Taken:
            m_lock = fd;
            return true;
        case ELockTry::HeldElsewhere:
            return false;
        case ELockTry::Unusable:
            problems << QStringLiteral("%1: %2").arg(name, problem);
            break;
        }
    }
    // No lock anywhere: this start runs all the same, as one that cannot tell.
    m_strNotLocked = problems.join(QStringLiteral("; "));
    return true;
}
