#pragma once
#include "platform/SerialPortList.h"

#include <QList>
#include <QString>

// The three ways ListSerialPorts finds the ports on Windows, each appending to `ports` in the
// order it finds them; ListSerialPorts picks one by the system's version and then completes
// the records.

// The present devices of the COM-port interface class, through the device-setup interface.
void EnumPortsSetupApi(QList<SSerInfo>& ports);

// The sixteen names COM1 to COM16, without opening anything (old NT systems).
void EnumPortsProbe(QList<SSerInfo>& ports);

// The serial ports in the registry's device tree of old systems: the key `enumKeyPath` under
// the local machine hive ("Enum" there), its enumerators and device instances.
void EnumPortsRegistry(QList<SSerInfo>& ports, const QString& enumKeyPath);

// The registry's device tree of old systems, under the local machine hive.
inline constexpr char kLegacyEnumKey[] = "Enum";
