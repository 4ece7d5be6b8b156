#pragma once
#include <QByteArray>
#include <QString>

// A COM entry of the port directory may point anywhere. Only the character device of a serial
// port's driver (or the slave side of a pseudo-terminal, which stands in for one) is a serial
// port; anything else is told apart by its kind and device number alone, without opening it,
// since opening a node can already drive the device behind it. The user's own terminal, the
// consoles and pseudo-terminal masters are terminals too, but protocol bytes sent there would
// land on a screen or in another program, and the line settings with them.

// Why the node at `path` (links followed) is not a serial device, e.g. "a regular file", "a
// FIFO", "a character device that is not a terminal", "the controlling terminal", "a virtual
// console", "a pseudo-terminal master". Empty when it is one, and when nothing can be told (no
// such node: opening it says so).
QString NotSerialDeviceReason(const QString& path);

// The type the terminal driver that owns device number major:minor gives in `driverTable`, the
// kernel's list of tty drivers (/proc/tty/drivers: name, node, major, minor or range, type),
// e.g. "serial", "pty:slave", "system:/dev/tty", "console"; empty when no driver owns it.
QByteArray TerminalDriverType(const QByteArray& driverTable, unsigned major, unsigned minor);

// Why a terminal whose driver has type `driverType` is no serial port ("the controlling
// terminal", "a virtual console", ...); empty for a serial port and a pseudo-terminal's slave.
QString NotSerialTerminalReason(const QByteArray& driverType);

// The group that owns the node at `path` (links followed), the one a user joins to be let in;
// empty when it cannot be told (no such node, a group without a name).
QString DeviceGroupName(const QString& path);
