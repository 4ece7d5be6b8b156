#pragma once
#include <QList>
#include <QString>

// One serial port of the machine.
struct SSerInfo {
    QString strDevicePath;  // what to open, e.g. /dev/ttyUSB0 or a device interface path
    QString strPort;        // "COMn"; empty when the port has no COM number
    QString strFriendly;    // what the user sees, e.g. "VK3400 USB UART (COM33)"
    int bUsb = 0;           // the device sits on USB
    QString strDescription; // the friendly name without its " (COMn)" suffix
    QString strProblem;     // what keeps the port from use (a port directory entry that is no
                            // serial device, a name file not read, no access); empty when nothing
    int bNoAccess = 0;      // this user's permissions keep it from opening the port
};

// Where the kernel publishes its devices; tests pass a look-alike tree instead.
inline constexpr char kSysfsRoot[] = "/sys";

// The serial ports of the machine.
// Linux: in COM-number order. Ports come from the kernel's tty list (class/tty under
// `sysfsRoot`) and from the port directory (the user's at the time of the call when
// `portDirectory` is empty), whose COM<n> links (with an optional one-line COM<n>.name
// description) win over a sysfs port of the same number. A USB port takes the product name of
// its USB device as its name. An entry that is not a serial device is still listed, so that
// opening it reports why, and a description file that is not a short regular file is ignored;
// strProblem says which. A port whose permissions keep this user out is marked in bNoAccess,
// and strProblem says whether joining a group would help.
// Windows: the present devices of the COM-port interface class in the order the device-setup
// interface lists them (old systems: the sixteen names COM1-16, or the ports of the registry's
// Enum tree), each named by its friendly name and description; strPort is the port name the
// driver recorded for the device, empty when there is none. Both arguments are ignored.
QList<SSerInfo> ListSerialPorts(const QString& sysfsRoot, const QString& portDirectory);

// Fills in the friendly name and description of records that lack them.
void CompletePortRecords(QList<SSerInfo>& ports);
