#include "platform/SerialNode.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QList>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The kernel's table of tty drivers. A few dozen lines; anything larger is not that table.
const QString kTtyDriverTable = QStringLiteral("/proc/tty/drivers");
constexpr qint64 kMaxDriverTableBytes = 64 * 1024;

// "5" or "0-1048575".
bool MinorInRange(const QByteArray& range, unsigned minor)
{
    const qsizetype dash = range.indexOf('-');
    bool firstOk = false;
    bool lastOk = false;
    const unsigned first = range.left(dash < 0 ? range.size() : dash).toUInt(&firstOk);
    const unsigned last = dash < 0 ? first : range.mid(dash + 1).toUInt(&lastOk);
    return firstOk && (dash < 0 || lastOk) && minor >= first && minor <= last;
}

} // namespace

bool IsTerminalDeviceNumber(const QByteArray& driverTable, unsigned major, unsigned minor)
{
    for (const QByteArray& line : driverTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4)
            continue;
        bool majorOk = false;
        if (fields[2].toUInt(&majorOk) == major && majorOk && MinorInRange(fields[3], minor))
            return true;
    }
    return false;
}

QString NotSerialDeviceReason(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    if (!S_ISCHR(info.st_mode))
        return FileKindText(info.st_mode);
    const SFileRead table = ReadRegularFile(kTtyDriverTable, kMaxDriverTableBytes);
    // Without the table every character device passes here; opening one that is no terminal
    // still fails, at its first terminal request.
    if (table.status != EFileRead::Read)
        return {};
    if (IsTerminalDeviceNumber(table.bytes, ::major(info.st_rdev), ::minor(info.st_rdev)))
        return {};
    return QStringLiteral("a character device that is not a terminal");
}

QString DeviceGroupName(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const struct group* owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}
