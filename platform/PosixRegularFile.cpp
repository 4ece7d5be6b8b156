#include "platform/RegularFile.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes asked for per read; small files take one read, the largest settings file a few
// thousand.
constexpr size_t kReadChunkBytes = 16 * 1024;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

SReadOpen ErrorOfOpen(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return SReadOpen::Failure(EFileRead::Missing, {});
    return SReadOpen::Failure(EFileRead::Failed, SystemError(error));
}

// Opens `name` for reading once it is known to be a regular file: the kind is checked before
// the open, which could already drive a device, and again on the open file. A symbolic link is
// followed only when `followLinks`.
SReadOpen OpenForReading(const QByteArray& name, bool followLinks)
{
    struct stat info {};
    const int found = followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (found != 0)
        return ErrorOfOpen(errno);
    if (!S_ISREG(info.st_mode))
        return SReadOpen::Failure(EFileRead::NotRegular, FileKindText(info.st_mode));

    const int fd = ::open(name.constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int error = errno;
        // A link put in the file's place since the check makes O_NOFOLLOW fail.
        if (!followLinks && ::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return SReadOpen::Failure(EFileRead::NotRegular, FileKindText(info.st_mode));
        return ErrorOfOpen(error);
    }
    if (::fstat(fd, &info) != 0) {
        const SReadOpen failure = SReadOpen::Failure(EFileRead::Failed, SystemError(errno));
        ::close(fd);
        return failure;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return SReadOpen::Failure(EFileRead::NotRegular, FileKindText(info.st_mode));
    }
    SReadOpen opened;
    opened.fd = fd;
    opened.status = EFileRead::Read;
    return opened;
}

} // namespace

QString FileKindText(unsigned mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("an unknown kind of file");
}

SFileRead ReadRegularFile(const QString& path, qint64 maxBytes)
{
    const SReadOpen opened = OpenForReading(QFile::encodeName(path), true);
    if (opened.fd < 0)
        return SFileRead::Failure(opened.status, opened.reason);
    const int fd = opened.fd;
    SFileRead result;
    result.status = EFileRead::Read;
    std::array<char, kReadChunkBytes> chunk{};
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result = SFileRead::Failure(EFileRead::Failed, SystemError(errno));
            break;
        }
        if (count == 0)
            break;
        result.bytes.append(chunk.data(), count);
        if (result.bytes.size() > maxBytes) {
            result = SFileRead::Failure(EFileRead::TooLarge,
                                 QStringLiteral("larger than %1 bytes").arg(maxBytes));
            break;
        }
    }
    ::close(fd);
    return result;
}

SReadOpen OpenRegularFileForReading(const QString& path)
{
    return OpenForReading(QFile::encodeName(path), false);
}

SWriteOpen OpenPrivateFileForWriting(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Refused before any open: opening a device node for writing can already drive it.
    if (::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return SWriteOpen::Refused(FileKindText(info.st_mode));

    SWriteOpen result;
    result.fd = ::open(name.constData(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       S_IRUSR | S_IWUSR);
    if (result.fd < 0) {
        const int error = errno;
        // Something else took the name since the check above (a link makes O_NOFOLLOW fail,
        // a FIFO without a reader makes the non-blocking open fail): say what it is now.
        if (::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return SWriteOpen::Refused(FileKindText(info.st_mode));
        result.reason = SystemError(error);
        return result;
    }
    if (::fstat(result.fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        ::close(result.fd);
        return SWriteOpen::Refused(FileKindText(info.st_mode));
    }
    // Emptied only now that it is known to be a regular file.
    if (::ftruncate(result.fd, 0) != 0) {
        result.reason = SystemError(errno);
        ::close(result.fd);
        result.fd = -1;
    }
    return result;
}
