#pragma once
#include "platform/SerialPortList.h"

#include <QList>
#include <QString>

#include <functional>

// Lists the serial ports (ListSerialPorts) and picks a logger's USB port by the words of its
// name. Nothing is cached: a logger plugged in later is found at the next call.
class CEnumSerialPorts {
public:
    CEnumSerialPorts();
    // Against another sysfs root (holding class/tty) and another port directory.
    explicit CEnumSerialPorts(QString sysfsRoot, QString portDirectory);
    // Against ports listed by `listPorts` instead of the system's: the engine's tests give
    // the ports their logger sits on, the same way on every system.
    using PortLister = std::function<QList<SSerInfo>()>;
    explicit CEnumSerialPorts(PortLister listPorts);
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
    PortLister m_listPorts;     // empty: the system's ports
    int m_nPinnedPort = 0;
};

// The matching step of FindLoggerUsbPort over records already listed. The model table's
// patterns are tried in their order against each record's friendly name, upper-cased in ASCII
// only (as the udev rule compares). The port number is the record's own (strPort: the port
// directory entry's COM number on Linux, the port name the driver recorded on Windows); a
// record without one, or whose name gives another number at its first "COM<n>" or in any
// "(COM<n>)", is passed over.
int FindLoggerUsbPortIn(const QList<SSerInfo>& ports, int& nLoggerType, QString& strModelName);

// The port number that "%d" reads right after the first "COM" of `upperText` (leading white
// space skipped), or 0 when there is none of at least 1.
int PortNumberAfterFirstCom(const QString& upperText);

// What a port's name must hold for USB discovery to take it as a logger's, in one sentence
// made from the discovery table: the words of each pattern, patterns that differ only in
// their model taken together.
QString LoggerPortNameRule();
