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
    if (file.status != EFileRead::Read) {
        strProblem = file.reason;
        return {};
    }
    CRegistryData registry = ParseRegistryText(file.bytes, &strProblem);
    return strProblem.isEmpty() ? registry : CRegistryData();
}

QString FreeUnreadableFileName(const QString& strPath)
{
    const QString strFirst = strPath + QLatin1String(kUnreadableFileSuffix);
    // lstat's view: a dangling link under a name takes that name as well.
    if (!QFileInfo::exists(strFirst) && !QFileInfo(strFirst).isSymLink())
        return strFirst;
    for (int number = 2; number <= kMaxKeptUnreadableFiles; ++number) {
        const QString strNumbered = strFirst + QStringLiteral(".%1").arg(number);
        if (!QFileInfo::exists(strNumbered) && !QFileInfo(strNumbered).isSymLink())
            return strNumbered;
    }
    return {};
}

bool KeepUnreadableRegistryFile(const QString& strPath, const QString& strProblem)
{
    const QString strKept = FreeUnreadableFileName(strPath);
    int error = EEXIST;
    bool bKept = false;
    if (!strKept.isEmpty()) {
        bKept = ::rename(QFile::encodeName(strPath).constData(), QFile::encodeName(strKept).constData()) == 0;
        error = errno;
    }
    const QString strWanted = strKept.isEmpty() ? strPath + QLatin1String(kUnreadableFileSuffix) : strKept;
    const QString text = bKept
        ? QStringLiteral("Tarnwick: the settings file %1 could not be read (%2); it is kept as %3 "
                         "and the settings are written anew.\n")
              .arg(strPath, strProblem, strKept)
        : QStringLiteral("Tarnwick: the settings file %1 could not be read (%2) nor be kept as %3 "
                         "(%4); the settings are not saved.\n")
              .arg(strPath, strProblem, strWanted, QString::fromLocal8Bit(std::strerror(error)));
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return bKept;
}

bool SaveRegistryFile(const QString& strPath, const CRegistryData& registry)
{
    return ReplaceFileAtomically(strPath, SerializeRegistryText(registry));
}
