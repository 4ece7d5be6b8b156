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

// Strict decimal: digits only, no sign, within int range.
int ParsePositiveDecimal(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 9)
        return 0;
    int value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

int ComNumberOf(const QString& name)
{
    QStringView rest(name);
    const QLatin1StringView win32DevicePrefix("\\\\.\\");
    if (rest.startsWith(win32DevicePrefix))
        rest = rest.mid(win32DevicePrefix.size());
    if (!rest.startsWith(QLatin1StringView("COM"), Qt::CaseInsensitive))
        return 0;
    return ParsePositiveDecimal(rest.mid(3));
}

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
        const QStringView digits = QStringView(ttyName).mid(prefix.size());
        // "ttyS0" is index 0, which the strict parser reads as "no number".
        if (digits == QLatin1StringView("0"))
            return family.firstComNumber;
        if (digits.startsWith(QLatin1Char('0')))
            return 0;
        const int index = ParsePositiveDecimal(digits);
        if (index > 0 && index < kComPortsPerFamily)
            return family.firstComNumber + index;
        return 0;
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
