#pragma once
#include <QByteArray>
#include <QString>

// A COM entry of the port directory may point anywhere. Only a terminal's character device is
// a serial port; anything else is told apart by its kind and device number alone, without
// opening it, since opening a node can already drive the device behind it.

// Why the node at `path` (links followed) is not a serial device, e.g. "a regular file", "a
// FIFO", "a character device that is not a terminal". Empty when it is one, and when nothing
// can be told (no such node: opening it says so).
QString NotSerialDeviceReason(const QString& path);

// Whether device number major:minor belongs to a terminal driver of `driverTable`, the
// kernel's list of tty drivers (/proc/tty/drivers: name, node, major, minor or range, type).
bool IsTerminalDeviceNumber(const QByteArray& driverTable, unsigned major, unsigned minor);

// The group that owns the node at `path` (links followed), the one a user joins to be let in;
// empty when it cannot be told (no such node, a group without a name).
QString DeviceGroupName(const QString& path);
