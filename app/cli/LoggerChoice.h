#pragma once
#include "app/cli/CliOptions.h"
#include "platform/SerialPortList.h"
#include "settings/AppSettings.h"

#include <QList>
#include <QString>

// A USB port whose name the discovery table takes for a logger's.
struct SUsbLoggerPort {
    int comNumber = 0;
    QString name;  // the port's name as the system gives it
    QString model; // the model its name names
};

// The USB ports among `ports` that a logger sits on by their names, in COM order.
QList<SUsbLoggerPort> UsbLoggerPorts(const QList<SSerInfo>& ports);

// The one logger a single detect or download talks to, chosen before the engine starts so
// that every line can name its port and nothing is guessed.
struct SLoggerChoice {
    bool usb = true;
    // RS232: the port to open. USB: the logger port the engine is held to; 0 when none was
    // found, so that the engine reports that no logger is plugged in.
    int comNumber = 0;
    QString model;   // USB: the model the port's name names
    QString refusal; // not empty: the command refuses to run, for the reason in these lines

    // The port the engine's USB discovery is held to: 0 (every port) in RS232 mode.
    int UsbPin() const { return usb ? comNumber : 0; }
};

// `chosenPort` is --port (0 when not given); `rs232Port` the port of RS232 mode otherwise.
// USB mode with a chosen port takes it only when its name names a logger; USB mode without one
// takes the only logger port, and refuses with their list when there are several.
SLoggerChoice ChooseLogger(const QList<SSerInfo>& ports, bool usb, int chosenPort, int rs232Port);

// The settings a single detect or download runs with (the stored ones, with the mode and port
// the options give) and the logger it talks to, among the ports the system lists now.
SLoggerChoice ChooseSingleLogger(const SCliOptions& options, SAppSettings& settings);
