#include "platform/AppendLine.h"

#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The record holds what was done to which device: the owner's business only.
constexpr mode_t kRecordFileMode = 0600;
} // namespace

bool AppendWholeLine(const QString& path, const QByteArray& line, QString& error)
{
    if (!IsRecordLine(line, error))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakePrivateFolders(folder)) {
        error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    // O_NONBLOCK: a FIFO put in the file's place must not block the open.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          kRecordFileMode);
    if (fd < 0) {
        error = errno == ELOOP ? QStringLiteral("a symbolic link") : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    // Under the lock the end of the file stays where fstat finds it until this write is done.
    int locked = -1;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0 || ::fstat(fd, &info) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    QByteArray bytes = line;
    const qsizetype used = static_cast<qsizetype>(info.st_size % kRecordPageBytes);
    if (used > 0 && used + line.size() > kRecordPageBytes)
        bytes.prepend(QByteArray(kRecordPageBytes - used - 1, ' ') + '\n');
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size()) {
        error = written < 0 ? QString::fromLocal8Bit(std::strerror(writeErrno))
                            : QStringLiteral("short write: %1 of %2 bytes").arg(written).arg(bytes.size());
        return false;
    }
    if (!closed) {
        error = QStringLiteral("closing failed");
        return false;
    }
    return true;
}
