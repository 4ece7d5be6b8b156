#include "platform/PosixPortAccess.h"

#include "platform/PrintableText.h"
#include "platform/RegularFile.h"
#include "platform/SerialNode.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program name in the process table is at most 15 characters; anything longer is not one.
constexpr qint64 kProgramNameReadLimitBytes = 64;
constexpr qsizetype kProgramNameShownChars = 32;
// Longer than any device path a descriptor can lead to; a longer link is no device of ours.
constexpr size_t kLinkTextBytes = 4096;

struct SDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, SDirCloser>;

bool IsProcessNumber(const char* name, qint64& pid)
{
    if (*name == '\0')
        return false;
    qint64 value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
        // No process number comes near this; a longer name is no process.
        if (value > 0x7FFFFFFF)
            return false;
    }
    pid = value;
    return value > 0;
}

// Whether descriptor `name` of the open folder `fdDir` leads to the device `rdev`. The link is
// read before anything is looked up through it: reading a link touches no file system, while
// looking up a file on a stalled network mount could block for minutes.
bool LeadsToDevice(int fdDir, const char* name, const QByteArray& devicePath, dev_t rdev)
{
    std::array<char, kLinkTextBytes> target{};
    const ssize_t length = ::readlinkat(fdDir, name, target.data(), target.size() - 1);
    if (length <= 0)
        return false;
    const QByteArray text(target.data(), length);
    if (!text.startsWith("/dev/") && text != devicePath)
        return false;
    struct stat info {};
    return ::fstatat(fdDir, name, &info, 0) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == rdev;
}

QString ProgramName(const QString& processDir)
{
    const SFileRead comm = ReadRegularFile(processDir + QStringLiteral("/comm"), kProgramNameReadLimitBytes);
    if (comm.status != EFileRead::Read)
        return {};
    return PrintableText(QString::fromLocal8Bit(comm.bytes).trimmed(), kProgramNameShownChars);
}

bool InGroup(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == group)
            return true;
    return false;
}

} // namespace

SDeviceHolders FindDeviceHolders(const QString& devicePath, const QString& procRoot,
                                 const SHolderSearchLimits& limits)
{
    SDeviceHolders holders;
    holders.search = EHolderSearch::NotFound;
    const QByteArray device = QFile::encodeName(QFileInfo(devicePath).canonicalFilePath());
    struct stat deviceInfo {};
    if (device.isEmpty() || ::stat(device.constData(), &deviceInfo) != 0 || !S_ISCHR(deviceInfo.st_mode))
        return holders;

    const QByteArray root = QFile::encodeName(procRoot);
    const DirHandle processes(::opendir(root.constData()));
    if (!processes)
        return holders;
    int processesLeft = limits.processes;
    int descriptorsLeft = limits.descriptors;
    while (const dirent* entry = ::readdir(processes.get())) {
        qint64 pid = 0;
        if (!IsProcessNumber(entry->d_name, pid))
            continue;
        if (processesLeft-- <= 0 || descriptorsLeft <= 0 || holders.processes.size() >= limits.holders)
            break;
        const QByteArray processDir = root + '/' + entry->d_name;
        // Another user's descriptors are closed to a plain user; a process may also end
        // between the listing and this look.
        const DirHandle fds(::opendir((processDir + "/fd").constData()));
        if (!fds)
            continue;
        while (const dirent* fd = ::readdir(fds.get())) {
            if (fd->d_name[0] == '.')
                continue;
            if (descriptorsLeft-- <= 0)
                break;
            if (LeadsToDevice(::dirfd(fds.get()), fd->d_name, device, deviceInfo.st_rdev)) {
                holders.processes.append({pid, ProgramName(QFile::decodeName(processDir))});
                break;
            }
        }
    }
    if (!holders.processes.isEmpty())
        holders.search = EHolderSearch::Found;
    return holders;
}

QString JoinableAccessGroup(const QString& devicePath)
{
    struct stat info {};
    if (devicePath.isEmpty() || ::stat(QFile::encodeName(devicePath).constData(), &info) != 0)
        return {};
    // Root's group is the administrator's; a group without both permissions lets no one in; and
    // a group this process is in already has not let it in.
    const mode_t readWrite = S_IRGRP | S_IWGRP;
    if (info.st_gid == 0 || (info.st_mode & readWrite) != readWrite || InGroup(info.st_gid))
        return {};
    return DeviceGroupName(devicePath);
}

bool PermissionsRefuse(const QString& devicePath)
{
    if (devicePath.isEmpty())
        return false;
    // The effective ids decide an open, so they decide here too.
    if (::faccessat(AT_FDCWD, QFile::encodeName(devicePath).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM;
}
