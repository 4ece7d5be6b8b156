#include "platform/ComPortNames.h"

namespace {

// Strict decimal: digits only, no sign, within int range.
int ParsePositiveDecimal(QStringView digits)
{
    // Nine digits cannot overflow an int; ten or more are refused even when the value would fit.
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
    // "COM" alone or "COM0" gives 0; "com12" gives 12, and "COM12x" gives 0.
    return ParsePositiveDecimal(rest.mid(3));
}

QString UserComName(const QString& name)
{
    const int comNumber = ComNumberOf(name);
    return comNumber > 0 ? QStringLiteral("COM%1").arg(comNumber) : name;
}
