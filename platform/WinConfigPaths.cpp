#include "platform/ConfigPaths.h"

#include <QDir>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

// The user's local application data: what a program keeps for this user on this machine,
// not carried to other machines with a roaming profile (a port number and the service record
// belong to the machine the loggers are plugged into).
//
// The LOCALAPPDATA variable comes first. Windows sets it from the known folder at every logon,
// so the two agree unless someone chose otherwise; honouring it lets a user, or a test, move
// Tarnwick's files as XDG_CONFIG_HOME and XDG_STATE_HOME do on Linux. The known folder itself
// serves a process started with an emptied environment.
QString LocalAppDataFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("LOCALAPPDATA");
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return QDir::fromNativeSeparators(fromEnvironment);
    PWSTR pPath = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &pPath)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(pPath));
    // Freed whether the call succeeded or not, as the call asks.
    ::CoTaskMemFree(pPath);
    // Without either, the home folder's usual place for it.
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/AppData/Local") : folder;
}

}  // namespace

QString TarnwickConfigDir()
{
    return LocalAppDataFolder() + QStringLiteral("/Orvane Raduvavivov/Tarnwick");
}
