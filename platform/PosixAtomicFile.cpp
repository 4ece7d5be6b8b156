/*
 * Replaces a file on POSIX: the bytes go to a mkostemp file beside the target, are written and
 * fsynced, and that file is renamed over the target. The folder is then synced so that the rename
 * outlasts a power cut.
 */
#include "platform/AtomicFile.h"

#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype remaining = bytes.size();
    // A write may take fewer bytes than asked; the loop goes on from where it stopped, and retries
    // a call that a signal interrupted.
    while (remaining > 0) {
        const ssize_t written = ::write(fd, p, static_cast<size_t>(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += written;
        remaining -= written;
    }
    return true;
}

// A rename is only durable once the folder holding the name is synced too.
bool SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bSynced = ::fsync(fd) == 0;
    ::close(fd);
    return bSynced;
}

}  // namespace

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString strFolder = QFileInfo(path).absolutePath();
    if (!MakePrivateFolders(strFolder))
        return false;

    const QByteArray folder = QFile::encodeName(strFolder);
    QByteArray tempName =
        QFile::encodeName(strFolder + QLatin1Char('/') + QStringLiteral(".%1.XXXXXX")
                                                             .arg(QFileInfo(path).fileName()));
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    bool bDone = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Close runs even after a failed write, so the descriptor is never leaked, and a failed close
    // also fails the save.
    bDone = (::close(fd) == 0) && bDone;
    bDone = bDone && ::rename(tempName.constData(), QFile::encodeName(path).constData()) == 0;
    if (!bDone) {
        ::unlink(tempName.constData());
        return false;
    }
    // Runs only after the rename, when this call's own temporary name is already gone.
    RemoveLeftoverTempFiles(strFolder, QFileInfo(path).fileName());
    return SyncFolder(folder);
}
