#pragma once
#include <QList>
#include <QString>

// One serial port of the machine.
struct SSerInfo {
    QString strDevicePath;  // node to open, e.g. /dev/ttyUSB0
    QString strPort;        // "COMn"; empty when the port has no COM number
    QString strFriendly;    // what the user sees, e.g. "VK3400 USB UART (COM33)"
    int bUsb = 0;           // the device sits on USB
    QString strDescription; // the friendly name without its " (COMn)" suffix
    QString strProblem;     // what is wrong with a port directory entry; empty when nothing
};

// Lists the serial ports and picks a logger's USB port by the words of its name. Ports come
// from the kernel's tty list (sysfs) and from the per-user port directory, whose COM<n> links
// (with an optional one-line COM<n>.name description) win over a sysfs port of the same
// number. Nothing is cached: a logger plugged in later is found at the next call. An entry
// that is not a serial device is still listed, so that opening it reports why, and a
// description file that is not a short regular file is ignored; strProblem says which.
class CEnumSerialPorts {
public:
    CEnumSerialPorts();
    // Against another sysfs root (holding class/tty) and another port directory.
    explicit CEnumSerialPorts(QString sysfsRoot, QString portDirectory);
    virtual ~CEnumSerialPorts();

    // Fills `ports` (emptied first) in COM-number order; returns the number of records.
    int EnumeratePorts(QList<SSerInfo>& ports) const;
    // The COM number of the first logger port found, or -1 (then type 0 and empty model).
    int FindLoggerUsbPort(int& nLoggerType, QString& strModelName) const;
    // Makes FindLoggerUsbPort look at COM<comNumber> only, so that each of several engines
    // serves one logger; 0 (the default) looks at every port.
    void PinToPort(int comNumber) { m_nPinnedPort = comNumber; }

private:
    QString m_strSysfsRoot;
    QString m_strPortDirectory; // empty: the user's port directory at the time of the call
    int m_nPinnedPort = 0;
};

// The matching step of FindLoggerUsbPort over records already listed.
int FindLoggerUsbPortIn(const QList<SSerInfo>& ports, int& nLoggerType, QString& strModelName);

// Fills in the friendly name and description of records that lack them.
void CompletePortRecords(QList<SSerInfo>& ports);

// The port number that "%d" reads right after the first "COM" of `upperText` (leading white
// space skipped), or 0 when there is none of at least 1.
int PortNumberAfterFirstCom(const QString& upperText);
