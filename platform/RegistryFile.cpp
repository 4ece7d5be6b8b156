/*
 * Loads, moves aside and saves the settings file on disk. LoadRegistryFile reports in strProblem
 * why an existing file could not be used. A caller that gets a problem calls
 * KeepUnreadableRegistryFile before SaveRegistryFile, as CUserRegistry::Flush does, so the
 * unreadable file is renamed away rather than overwritten.
 */
#include "platform/RegistryFile.h"

#include "platform/RegistryText.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    // Any other failure to read, such as oversize, no permission or a FIFO, fills strProblem so
    // that the file is moved aside before a save.
    if (file.status != EFileRead::Read) {
        strProblem = file.reason;
        return {};
    }
    CRegistryData registry = ParseRegistryText(file.bytes, &strProblem);
    // A header or encoding problem found by the parser discards everything parsed, so a partly
    // decoded file is never written back over the one on disk.
    return strProblem.isEmpty() ? registry : CRegistryData();
}

namespace {

// lstat's view: a dangling link under a name takes that name as well.
bool NameIsTaken(const QString& strPath)
{
    // info.exists() follows links, so a dangling link needs isSymLink to count as taken.
    const QFileInfo info(strPath);
    return info.exists() || info.isSymLink();
}

} // namespace

QString FreeUnreadableFileName(const QString& strPath)
{
    const QString strFirst = strPath + QLatin1String(kUnreadableFileSuffix);
    if (!NameIsTaken(strFirst))
        return strFirst;
    // Example: with x.unreadable taken, the names x.unreadable.2 through x.unreadable.99 are tried
    // in order, and the first one not taken is returned.
    for (int number = 2; number <= kMaxKeptUnreadableFiles; ++number) {
        const QString strNumbered = strFirst + QStringLiteral(".%1").arg(number);
        if (!NameIsTaken(strNumbered))
            return strNumbered;
    }
    return {};
}

bool KeepUnreadableRegistryFile(const QString& strPath, const QString& strProblem)
{
    const QString strKept = FreeUnreadableFileName(strPath);
    QString strWhyNot = QStringLiteral("all %1 names are taken").arg(kMaxKeptUnreadableFiles);
    bool bKept = false;
    if (!strKept.isEmpty()) {
        bKept = ::rename(QFile::encodeName(strPath).constData(), QFile::encodeName(strKept).constData()) == 0;
        // errno is read right after rename; strWhyNot is only shown when the rename failed.
        strWhyNot = QString::fromLocal8Bit(std::strerror(errno));
    }
    const QString text = bKept
        ? QStringLiteral("Tarnwick: the settings file %1 could not be read (%2); it is kept as %3 "
                         "and the settings are written anew.\n")
              .arg(strPath, strProblem, strKept)
        : QStringLiteral("Tarnwick: the settings file %1 could not be read (%2) nor be kept beside "
                         "it (%3); the settings are not saved.\n")
              .arg(strPath, strProblem, strWhyNot);
    // The message goes to stderr in both cases, so the user learns where the old file went or why
    // nothing was saved.
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return bKept;
}

bool SaveRegistryFile(const QString& strPath, const CRegistryData& registry)
{
    return ReplaceFileAtomically(strPath, SerializeRegistryText(registry));
}
