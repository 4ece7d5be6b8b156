#include "platform/SerialNode.h"

// Windows has no device nodes to look at: a COM name reaches the port's driver or nothing, and
// CreateFileW itself says which. There is never anything to tell ahead of the open.

QString NotSerialDeviceReason(const QString& path)
{
    (void)path;
    return {};
}

QByteArray TerminalDriverType(const QByteArray& driverTable, unsigned major, unsigned minor)
{
    (void)driverTable;
    (void)major;
    (void)minor;
    return {};
}

QString NotSerialTerminalReason(const QByteArray& driverType)
{
    (void)driverType;
    return {};
}

QString DeviceGroupName(const QString& path)
{
    (void)path;
    return {};
}
