#include "platform/ComPortNames.h"

#include "platform/ConfigPaths.h"

#include <QFileInfo>

#include <array>

namespace {

struct STtyFamily {
    const char* prefix;
    int firstComNumber;
};

// Longest prefixes first is not needed: none of these is a prefix of another.
constexpr std::array<STtyFamily, 3> kTtyFamilies{{
    {"ttyS", 1},
    {"ttyUSB", 1 + kComPortsPerFamily},
    {"ttyACM", 1 + 2 * kComPortsPerFamily},
}};

// The index digits of a tty name: a plain decimal without leading zeros below the family
// size; -1 for anything else.
int TtyIndexOf(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 2)
        return -1;
    if (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        return -1;
    int index = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        index = index * 10 + (c.unicode() - '0');
    }
    return index < kComPortsPerFamily ? index : -1;
}

} // namespace

QString DefaultComDevice(int comNumber)
{
    for (const STtyFamily& family : kTtyFamilies) {
        const int index = comNumber - family.firstComNumber;
        if (index >= 0 && index < kComPortsPerFamily)
            return QStringLiteral("/dev/%1%2").arg(QLatin1StringView(family.prefix)).arg(index);
    }
    return {};
}

int DefaultComNumberOfTty(const QString& ttyName)
{
    for (const STtyFamily& family : kTtyFamilies) {
        const QLatin1StringView prefix(family.prefix);
        if (!ttyName.startsWith(prefix))
            continue;
        const int index = TtyIndexOf(QStringView(ttyName).mid(prefix.size()));
        return index < 0 ? 0 : family.firstComNumber + index;
    }
    return 0;
}

QString ResolveComDeviceIn(const QString& deviceName, const QString& portDirectory)
{
    const int comNumber = ComNumberOf(deviceName);
    if (comNumber == 0)
        return {};
    const QFileInfo entry(portDirectory + QStringLiteral("/COM%1").arg(comNumber));
    // A dangling link still wins: the port it names is absent, and opening it says so,
    // rather than silently reaching some other device behind the default.
    if (entry.isSymLink())
        return entry.symLinkTarget();
    if (entry.exists())
        return entry.absoluteFilePath();
    return DefaultComDevice(comNumber);
}

QString ResolveComDevice(const QString& deviceName)
{
    return ResolveComDeviceIn(deviceName, PortDirectory());
}
