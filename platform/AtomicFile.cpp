/*
 * Removes the temporary files that killed saves of one file left in its folder.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>

void RemoveLeftoverTempFiles(const QString& strFolder, const QString& strFileName)
{
    // Each ? matches exactly one character, the six that mkostemp puts in place of XXXXXX.
    const QString pattern = QStringLiteral(".%1.??????").arg(strFileName);
    // Hidden is needed because the names start with a dot.
    const QStringList leftovers =
        QDir(strFolder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers)
        QFile::remove(strFolder + QLatin1Char('/') + name);
}
