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
    return ReplaceFileAtomically(strPath, SerializeRegistryText(registry));
}
