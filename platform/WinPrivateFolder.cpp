#include "platform/PrivateFolder.h"

#include <QDir>

bool MakePrivateFolders(const QString& path)
{
    // Below the user's local application data a new folder inherits the profile's permissions,
    // which keep other users out.
    return QDir().mkpath(path);
}
