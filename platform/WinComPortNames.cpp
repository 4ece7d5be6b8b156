#include "platform/ComPortNames.h"

// Every COM port is opened through the device namespace: the plain name "COM10" means a file
// of that name in the current folder to CreateFileW, "\\.\COM10" the port.
QString DefaultComDevice(int comNumber)
{
    if (comNumber < kLowestComNumber)
        return {};
    return QStringLiteral("\\\\.\\COM%1").arg(comNumber);
}

int DefaultComNumberOfTty(const QString& ttyName)
{
    (void)ttyName;
    return 0;
}

QString ResolveComDeviceIn(const QString& deviceName, const QString& portDirectory)
{
    (void)portDirectory;
    return DefaultComDevice(ComNumberOf(deviceName));
}

QString ResolveComDevice(const QString& deviceName)
{
    return ResolveComDeviceIn(deviceName, QString());
}
