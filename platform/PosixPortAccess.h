#pragma once
#include "platform/SerialDevice.h"

#include <QString>

// What Linux tells a user about a serial device it may not use: which process holds it, and
// whether joining a group would let this user in.

// The kernel's process table.
inline constexpr char kProcRoot[] = "/proc";

// How much of the process table the holder search looks at. A busy machine runs a few thousand
// processes with a few dozen descriptors each; the bounds keep a search on a machine with far
// more (or on a process with a million open files) from holding up the failure it explains.
struct SHolderSearchLimits {
    int processes = 65536;
    int descriptors = 262144; // over all processes
    int holders = 4;          // more are not named
};

// The processes that hold the device node `devicePath` open, found among the open descriptors
// that the processes under `procRoot` (the kernel's table, or a look-alike tree in tests) show
// this user, in the order of that table. Processes and descriptors it may not look at are
// passed over: the result is then NotFound, as it is when the device is not open at all or the
// limits ran out first. Only descriptors that lead into /dev, or to `devicePath` itself, are
// examined, so that no file on a stalled network mount is ever looked at.
SDeviceHolders FindDeviceHolders(const QString& devicePath,
                                 const QString& procRoot = QString::fromLatin1(kProcRoot),
                                 const SHolderSearchLimits& limits = {});

// The group whose members may read and write `devicePath`, when joining it would let this user
// in: a named group other than root, with read and write permission, that this process is not
// already in. Empty otherwise: then only the administrator can help.
QString JoinableAccessGroup(const QString& devicePath);

// Whether the permissions of `devicePath` keep this user from opening it for reading and
// writing. A device that is busy or missing is not refused by permissions.
bool PermissionsRefuse(const QString& devicePath);
