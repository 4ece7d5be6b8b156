#pragma once
#include <QString>

// COM numbers are the names the updater and its users know ports by. How a name becomes the
// device to open depends on the system:
// - Linux: an entry COM<n> in the per-user port directory (a symbolic link to the node) wins;
//   otherwise COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31 and COM65-96
//   /dev/ttyACM0-31.
// - Windows: COM<n> is opened as \\.\COM<n>, the form that also reaches COM10 and above.

inline constexpr int kComPortsPerFamily = 32;

// The COM numbers a user may name, in the window, on the command line and in the simulator.
inline constexpr int kLowestComNumber = 1;
inline constexpr int kHighestComNumber = 255;

// The port number of a name "COM<n>" or "\\.\COM<n>" ("COM" in any letter case), n >= 1;
// 0 for anything else.
int ComNumberOf(const QString& name);

// The name a user knows the port by: "COM12" for "\\.\COM12" or "com12"; any other name as
// it is.
QString UserComName(const QString& name);

// The default device of COM<n>; empty when n has no default.
QString DefaultComDevice(int comNumber);

// The COM number a kernel tty name ("ttyS0", "ttyUSB3", "ttyACM1") has under the defaults;
// 0 when it has none (always on Windows, which has no ttys).
int DefaultComNumberOfTty(const QString& ttyName);

// The device path to open for "COM7" or "\\.\COM12": on Linux the port directory's entry (its
// link target) when there is one, else the default node; empty when the name maps to nothing.
QString ResolveComDevice(const QString& deviceName);

// The same against an explicit port directory (Windows has none and ignores it).
QString ResolveComDeviceIn(const QString& deviceName, const QString& portDirectory);
