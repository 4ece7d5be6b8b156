#pragma once
#include <QString>

// Makes the folder `path` and every missing folder above it, each open to the user alone, and
// leaves folders that are already there as they are. What goes into them (settings, the service
// record, the single-instance lock) is the user's business only.
// Linux: each new folder is 0700, whatever the umask (which may ask for less, as 077 does, or
// for nothing at all, as 000 does). Windows: the folders lie in the user's own profile, whose
// permissions they take over.
// False when a level cannot be made or something other than a folder stands in its place.
bool MakePrivateFolders(const QString& path);
