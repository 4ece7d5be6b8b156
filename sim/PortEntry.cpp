/*
 * Publishes a simulated serial device under a COM<n> name as a symbolic link, either in a port
 * directory with an optional text file holding its friendly name, or in Wine's dosdevices folder.
 * Both public calls go through RegisterLink, which first drops whatever entry this object already
 * held, clears away a dangling link left behind, and refuses a live one. The object remembers the
 * link, its target and the name file, and Remove deletes them only while the link still points at
 * that target. This leaves alone a link that another process has replaced in the meantime.
 */
#include "sim/PortEntry.h"

#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

CPortEntry::~CPortEntry()
{
    Remove();
}

bool CPortEntry::Register(const QString& directory, int comNumber, const QString& devicePath,
                          const QString& friendlyName, QString& error)
{
    // For example, directory "/x" and comNumber 3 give the link "/x/COM3".
    return RegisterLink(directory, QStringLiteral("%1/COM%2").arg(directory).arg(comNumber),
                        devicePath, friendlyName, error);
}

bool CPortEntry::RegisterWineComPort(const QString& dosdevicesDirectory, int comNumber,
                                     const QString& devicePath, QString& error)
{
    // Wine looks its device names up in lower case.
    return RegisterLink(dosdevicesDirectory,
                        QStringLiteral("%1/com%2").arg(dosdevicesDirectory).arg(comNumber),
                        devicePath, QString(), error);
}

bool CPortEntry::RegisterLink(const QString& directory, const QString& link,
                              const QString& devicePath, const QString& friendlyName,
                              QString& error)
{
    // One object holds at most one entry, so registering again gives up the earlier one.
    Remove();
    if (!MakePrivateFolders(directory)) {
        error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    const QString nameFile = link + QStringLiteral(".name");
    const QFileInfo existing(link);
    // QFileInfo::exists follows the link, so this case is a link whose target is gone.
    if (existing.isSymLink() && !existing.exists()) {
        QFile::remove(link); // left by a run that did not end cleanly
        QFile::remove(nameFile);
    } else if (existing.exists() || existing.isSymLink()) {
        error = QStringLiteral("%1 is already registered in %2; choose another --port")
                    .arg(QFileInfo(link).fileName(), directory);
        return false;
    }
    if (!QFile::link(devicePath, link)) {
        error = QStringLiteral("cannot create the link %1").arg(link);
        return false;
    }
    // Recorded before the name file is written, so the Remove below can undo the link when that
    // write fails.
    m_linkPath = link;
    m_target = devicePath;
    // Drops a name file from an earlier run, so an entry without a friendly name shows no leftover
    // description.
    QFile::remove(nameFile);
    if (!friendlyName.isEmpty()) {
        // QSaveFile renames into place only on commit, so a half-written name file never appears.
        QSaveFile file(nameFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(friendlyName.toUtf8() + '\n') < 0 ||
            !file.commit()) {
            error = QStringLiteral("cannot write %1").arg(nameFile);
            Remove();
            return false;
        }
        m_namePath = nameFile;
    }
    return true;
}

void CPortEntry::Remove()
{
    if (!m_linkPath.isEmpty() && QFileInfo(m_linkPath).symLinkTarget() == m_target) {
        QFile::remove(m_linkPath);
        if (!m_namePath.isEmpty())
            QFile::remove(m_namePath);
    }
    // Cleared in every case, so a later Remove or the destructor does nothing more.
    m_linkPath.clear();
    m_namePath.clear();
    m_target.clear();
}
