#include "settings/RegistryFile.h"

#include "settings/RegistryText.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype remaining = bytes.size();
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

// A save killed between creating its temporary file and renaming it leaves that file behind,
// under a name of its own; without this every such crash would add one more.
void RemoveLeftoverTempFiles(const QString& strFolder, const QString& strFileName)
{
    const QString pattern = QStringLiteral(".%1.??????").arg(strFileName);
    const QStringList leftovers =
        QDir(strFolder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers)
        QFile::remove(strFolder + QLatin1Char('/') + name);
}

}  // namespace

CRegistryData LoadRegistryFile(const QString& strPath, QString& strProblem)
{
    strProblem.clear();
    const SFileRead file = ReadRegularFile(strPath, kMaxRegistryFileBytes);
    if (file.status == EFileRead::Missing)
        return {};
    // A folder in the file's place holds no settings, and no save can replace it: it stays,
    // and the settings are not kept, as when the folder cannot be written.
    if (file.status == EFileRead::NotRegular && QFileInfo(strPath).isDir())
        return {};
    if (file.status != EFileRead::Read) {
        strProblem = file.reason;
        return {};
    }
    CRegistryData registry = ParseRegistryText(file.bytes, &strProblem);
    return strProblem.isEmpty() ? registry : CRegistryData();
}

bool KeepUnreadableRegistryFile(const QString& strPath, const QString& strProblem)
{
    const QString strKept = strPath + QLatin1String(kUnreadableFileSuffix);
    const bool bKept =
        ::rename(QFile::encodeName(strPath).constData(), QFile::encodeName(strKept).constData()) == 0;
    const int error = errno;
    const QString text = bKept
        ? QStringLiteral("Tarnwick: the settings file %1 could not be read (%2); it is kept as %3 "
                         "and the settings are written anew.\n")
              .arg(strPath, strProblem, strKept)
        : QStringLiteral("Tarnwick: the settings file %1 could not be read (%2) nor be kept as %3 "
                         "(%4); the settings are not saved.\n")
              .arg(strPath, strProblem, strKept, QString::fromLocal8Bit(std::strerror(error)));
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return bKept;
}

bool SaveRegistryFile(const QString& strPath, const CRegistryData& registry)
{
    const QString strFolder = QFileInfo(strPath).absolutePath();
    if (!QDir().mkpath(strFolder))
        return false;

    const QByteArray folder = QFile::encodeName(strFolder);
    QByteArray tempName =
        QFile::encodeName(strFolder + QLatin1Char('/') + QStringLiteral(".%1.XXXXXX")
                                                             .arg(QFileInfo(strPath).fileName()));
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    bool bDone = WriteAll(fd, SerializeRegistryText(registry)) && ::fsync(fd) == 0;
    bDone = (::close(fd) == 0) && bDone;
    bDone = bDone && ::rename(tempName.constData(), QFile::encodeName(strPath).constData()) == 0;
    if (!bDone) {
        ::unlink(tempName.constData());
        return false;
    }
    RemoveLeftoverTempFiles(strFolder, QFileInfo(strPath).fileName());
    return SyncFolder(folder);
}
