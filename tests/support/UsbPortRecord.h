#pragma once
#include "platform/SerialPortList.h"

#include <QString>

// A logger's USB serial port as discovery lists it on every system: named "<name> (COM<n>)".
inline SSerInfo UsbPortRecord(int comNumber, const QString& name)
{
    SSerInfo port;
    port.strPort = QStringLiteral("COM%1").arg(comNumber);
    port.strDevicePath = port.strPort;
    port.strFriendly = QStringLiteral("%1 (%2)").arg(name, port.strPort);
    port.strDescription = name;
    port.bUsb = 1;
    return port;
}
