#include "platform/SerialPortList.h"

#include "platform/ComPortNames.h"
#include "platform/ConfigPaths.h"
#include "platform/PosixPortAccess.h"
#include "platform/RegularFile.h"
#include "platform/SerialNode.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace {

// A description file holds one short line; anything longer is not read.
constexpr qint64 kMaxAttributeBytes = 512;
// sysfs device trees are a handful of levels deep; the bound keeps a looping fake tree finite.
constexpr int kMaxAncestorLevels = 16;

// The first line of a short text file. Anyone can leave a FIFO or a device node where such a
// file belongs; `problem` (when asked for) says why a file that is there was not read.
QString ReadFirstLine(const QString& path, QString* problem = nullptr)
{
    const SFileRead file = ReadRegularFile(path, kMaxAttributeBytes);
    if (file.status != EFileRead::Read) {
        if (problem && file.status != EFileRead::Missing)
            *problem = file.reason;
        return {};
    }
    const qsizetype end = file.bytes.indexOf('\n');
    return QString::fromUtf8(end < 0 ? file.bytes : file.bytes.left(end)).trimmed();
}

QString ComPortName(int comNumber)
{
    return QStringLiteral("COM%1").arg(comNumber);
}

// The USB product string of the device behind a tty: the nearest ancestor with a "product"
// attribute is the USB device itself. False when the device is not on USB.
bool FindUsbProduct(const QString& sysfsRoot, const QString& deviceLink, QString& product)
{
    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    QString dir = QFileInfo(deviceLink).canonicalFilePath();
    for (int level = 0; level < kMaxAncestorLevels && !dir.isEmpty(); ++level) {
        if (root.isEmpty() || dir == root || !dir.startsWith(root + QLatin1Char('/')))
            return false;
        const QString productPath = dir + QStringLiteral("/product");
        if (QFileInfo(productPath).isFile()) {
            product = ReadFirstLine(productPath);
            return true;
        }
        dir = QFileInfo(dir).path();
    }
    return false;
}

void AddSysfsPorts(const QString& sysfsRoot, QMap<int, SSerInfo>& byComNumber)
{
    const QDir ttyDir(sysfsRoot + QStringLiteral("/class/tty"));
    const QStringList names = ttyDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const int comNumber = DefaultComNumberOfTty(name);
        // Ports without a COM number cannot be asked for by name, so they are left out.
        if (comNumber == 0)
            continue;
        // Virtual consoles and the like have no device behind them.
        const QString deviceLink = ttyDir.filePath(name) + QStringLiteral("/device");
        if (!QFileInfo::exists(deviceLink))
            continue;
        // Legacy UART slots are registered whether or not a chip answers; the driver marks
        // the empty ones with port type 0 (unknown).
        if (ReadFirstLine(ttyDir.filePath(name) + QStringLiteral("/type")) == QLatin1String("0"))
            continue;
        SSerInfo info;
        info.strDevicePath = QStringLiteral("/dev/") + name;
        info.strPort = ComPortName(comNumber);
        QString product;
        if (FindUsbProduct(sysfsRoot, deviceLink, product)) {
            info.bUsb = 1;
            if (!product.isEmpty())
                info.strFriendly = product + QStringLiteral(" (") + info.strPort + QLatin1Char(')');
        }
        byComNumber.insert(comNumber, info);
    }
}

bool IsUsbDevice(const QMap<int, SSerInfo>& sysfsPorts, const QString& devicePath)
{
    for (const SSerInfo& info : sysfsPorts) {
        if (info.strDevicePath == devicePath)
            return info.bUsb != 0;
    }
    return false;
}

void AddPortDirectoryEntries(const QString& portDirectory, QMap<int, SSerInfo>& byComNumber)
{
    const QDir dir(portDirectory);
    const QMap<int, SSerInfo> sysfsPorts = byComNumber;
    // System: dangling links are listed too, and then skipped below as absent devices.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const int comNumber = ComNumberOf(name);
        if (comNumber == 0 || name != ComPortName(comNumber))
            continue;
        const QFileInfo entry(dir.filePath(name));
        const QString target = entry.isSymLink() ? entry.symLinkTarget() : entry.absoluteFilePath();
        if (!QFileInfo::exists(target))
            continue;
        SSerInfo info;
        info.strDevicePath = target;
        info.strPort = ComPortName(comNumber);
        QStringList problems;
        const QString notSerial = NotSerialDeviceReason(target);
        if (!notSerial.isEmpty())
            problems << QStringLiteral("not a serial device: ") + notSerial;
        QString nameProblem;
        const QString description =
            ReadFirstLine(entry.absoluteFilePath() + QStringLiteral(".name"), &nameProblem);
        if (!nameProblem.isEmpty())
            problems << QStringLiteral("%1.name ignored: %2").arg(name, nameProblem);
        info.strProblem = problems.join(QStringLiteral("; "));
        info.strFriendly = description.isEmpty()
            ? info.strPort
            : description + QStringLiteral(" (") + info.strPort + QLatin1Char(')');
        info.bUsb = IsUsbDevice(sysfsPorts, QFileInfo(target).canonicalFilePath()) ? 1 : 0;
        byComNumber.insert(comNumber, info);
    }
}

void MarkPortsThisUserMayNotOpen(QMap<int, SSerInfo>& byComNumber)
{
    for (SSerInfo& info : byComNumber) {
        if (!PermissionsRefuse(info.strDevicePath))
            continue;
        info.bNoAccess = 1;
        const QString group = JoinableAccessGroup(info.strDevicePath);
        const QString access = group.isEmpty()
            ? QStringLiteral("no access for this user: ask the administrator")
            : QStringLiteral("no access for this user: join group %1").arg(group);
        info.strProblem = info.strProblem.isEmpty() ? access : info.strProblem + QStringLiteral("; ") + access;
    }
}

} // namespace

QList<SSerInfo> ListSerialPorts(const QString& sysfsRoot, const QString& portDirectory)
{
    QMap<int, SSerInfo> byComNumber;
    AddSysfsPorts(sysfsRoot, byComNumber);
    AddPortDirectoryEntries(portDirectory.isEmpty() ? PortDirectory() : portDirectory, byComNumber);
    MarkPortsThisUserMayNotOpen(byComNumber);
    QList<SSerInfo> ports = byComNumber.values();
    CompletePortRecords(ports);
    return ports;
}
