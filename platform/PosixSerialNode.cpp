#include "platform/SerialNode.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QList>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

namespace {

// The kernel's table of tty drivers. A few dozen lines; anything larger is not that table.
const QString kTtyDriverTable = QStringLiteral("/proc/tty/drivers");
constexpr qint64 kMaxDriverTableBytes = 64 * 1024;
// This process's status line: "pid (name) state ppid pgrp session tty_nr ...". One short line.
const QString kOwnStatusLine = QStringLiteral("/proc/self/stat");
constexpr qint64 kMaxStatusLineBytes = 4096;
// Where tty_nr stands among the fields after the program's name: state, ppid, pgrp, session,
// tty_nr.
constexpr qsizetype kTtyNumberField = 4;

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

// The device number of this process's controlling terminal; 0 when it has none or it cannot be
// told. The program's name in the line may hold blanks and parentheses: the fields start after
// its last ')'.
dev_t ControllingTerminal()
{
    const SFileRead status = ReadRegularFile(kOwnStatusLine, kMaxStatusLineBytes);
    if (status.status != EFileRead::Read)
        return 0;
    const qsizetype nameEnd = status.bytes.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = status.bytes.mid(nameEnd + 1).simplified().split(' ');
    if (fields.size() <= kTtyNumberField)
        return 0;
    bool ok = false;
    const unsigned number = fields[kTtyNumberField].toUInt(&ok);
    // The kernel's packing of a device number into 32 bits, which major() and minor() read.
    return ok ? static_cast<dev_t>(number) : 0;
}

} // namespace

QByteArray TerminalDriverType(const QByteArray& driverTable, unsigned major, unsigned minor)
{
    for (const QByteArray& line : driverTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        bool majorOk = false;
        if (fields[2].toUInt(&majorOk) == major && majorOk && MinorInRange(fields[3], minor))
            return fields[4];
    }
    return {};
}

QString NotSerialTerminalReason(const QByteArray& driverType)
{
    // Serial drivers, USB adapters among them; the slave side of a pseudo-terminal behaves as a
    // serial line to the program at its other end (a simulator, a network bridge).
    if (driverType == "serial" || driverType == "pty:slave")
        return {};
    // /dev/tty is whichever terminal opens it: the user's own.
    if (driverType == "system:/dev/tty")
        return QStringLiteral("the controlling terminal");
    if (driverType == "system:console")
        return QStringLiteral("the system console");
    if (driverType == "console" || driverType == "system:vtmaster")
        return QStringLiteral("a virtual console");
    // /dev/ptmx, which hands out a new master at each open, and the masters themselves: their
    // other side is a terminal of some program.
    if (driverType == "pty:master" || driverType == "system")
        return QStringLiteral("a pseudo-terminal master");
    return QStringLiteral("a terminal that is not a serial port");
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
    const QByteArray driverType = TerminalDriverType(table.bytes, ::major(info.st_rdev), ::minor(info.st_rdev));
    if (driverType.isEmpty())
        return QStringLiteral("a character device that is not a terminal");
    const QString notSerial = NotSerialTerminalReason(driverType);
    if (!notSerial.isEmpty())
        return notSerial;
    // The user's own terminal may also be reached by its own name (/dev/pts/3, /dev/ttyS0).
    const dev_t controlling = ControllingTerminal();
    if (controlling != 0 && ::major(controlling) == ::major(info.st_rdev) &&
        ::minor(controlling) == ::minor(info.st_rdev))
        return QStringLiteral("the controlling terminal");
    return {};
}

QString DeviceGroupName(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const struct group* owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}
