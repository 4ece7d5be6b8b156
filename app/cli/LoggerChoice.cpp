/*
 * Picks the logger that a single detect or download talks to. UsbLoggerPorts runs the discovery
 * table on each listed port alone, keeping logger ports with their models. ChooseLogger takes the
 * RS232 port as given, or checks the chosen USB port against those logger ports, or takes the only
 * one, setting refusal with a readable reason otherwise. ChooseSingleLogger starts from the stored
 * settings, lets the options override mode and port, and lists ports only in USB mode.
 */
#include "app/cli/LoggerChoice.h"

#include "link/PortDiscovery.h"
#include "platform/PrintableText.h"
#include "settings/Settings.h"

#include <QStringList>

#include <algorithm>

namespace {

QString ComName(int comNumber)
{
    return QStringLiteral("COM%1").arg(comNumber);
}

// "  COM201  VK3400  VK3400 USB UART (COM201)": one row per logger port for the user to choose.
QString LoggerPortRows(const QList<SUsbLoggerPort>& loggers)
{
    QString rows;
    // leftJustified(7) pads the COM name and model to seven columns so the rows line up.
    for (const SUsbLoggerPort& logger : loggers)
        rows += QStringLiteral("\n  %1  %2  %3")
                    .arg(ComName(logger.comNumber).leftJustified(7), logger.model.leftJustified(7),
                         PrintableText(logger.name));
    return rows;
}

} // namespace

QList<SUsbLoggerPort> UsbLoggerPorts(const QList<SSerInfo>& ports)
{
    QList<SUsbLoggerPort> loggers;
    for (const SSerInfo& port : ports) {
        int type = 0;
        QString model;
        // Discovery takes the record's own port, and passes over a name that points elsewhere.
        const int number = FindLoggerUsbPortIn({port}, type, model);
        if (number < 1)
            continue;
        loggers.append({number, port.strFriendly, model});
    }
    return loggers;
}

SLoggerChoice ChooseLogger(const QList<SSerInfo>& ports, bool usb, int chosenPort, int rs232Port)
{
    SLoggerChoice choice;
    choice.usb = usb;
    if (!usb) {
        // RS232 needs no discovery: --port wins, else the settings' port, with no check that it
        // exists.
        choice.comNumber = chosenPort != 0 ? chosenPort : rs232Port;
        return choice;
    }
    const QList<SUsbLoggerPort> loggers = UsbLoggerPorts(ports);
    if (chosenPort != 0) {
        for (const SUsbLoggerPort& logger : loggers)
            if (logger.comNumber == chosenPort) {
                choice.comNumber = chosenPort;
                choice.model = logger.model;
                return choice;
            }
        const QString chosen = ComName(chosenPort);
        // The chosen port is not a logger's, so it is looked up among all ports to tell "no such
        // port" from "not a logger port".
        const auto record = std::find_if(ports.begin(), ports.end(), [&chosen](const SSerInfo& port) {
            return port.strPort == chosen;
        });
        choice.refusal = record == ports.end()
            ? QStringLiteral("%1 is not among the serial ports (see tarnwick-cli ports)").arg(chosen)
            : QStringLiteral("%1 (%2) is not a logger's USB port: its name names no logger model; "
                             "for a logger on an RS232 cable use --rs232 %1")
                  .arg(chosen, PrintableText(record->strFriendly));
        return choice;
    }
    if (loggers.size() > 1) {
        choice.refusal = QStringLiteral("%1 loggers are plugged in over USB; choose one with "
                                        "--port COM<n>, or take them all with --all:")
                             .arg(loggers.size()) +
            LoggerPortRows(loggers);
        return choice;
    }
    // With no logger, comNumber stays 0 and refusal stays empty, so the engine runs and reports
    // that none is plugged in.
    if (loggers.size() == 1) {
        choice.comNumber = loggers.first().comNumber;
        choice.model = loggers.first().model;
    }
    return choice;
}

SLoggerChoice ChooseSingleLogger(const SCliOptions& options, SAppSettings& settings)
{
    // The stored settings come first; the options then override the mode and, for RS232, the port.
    ExchangeSettings(settings, 1);
    ApplyStartDefaults(settings);
    if (options.useUsb) {
        settings.m_bUseUSBPort = *options.useUsb ? 1 : 0;
        if (!*options.useUsb)
            settings.m_nPortNum = options.rs232Port;
    }
    const bool usb = settings.m_bUseUSBPort != 0;
    QList<SSerInfo> ports;
    if (usb)
        CEnumSerialPorts().EnumeratePorts(ports);
    const SLoggerChoice choice = ChooseLogger(ports, usb, options.port, settings.m_nPortNum);
    // In RS232 mode the settings carry the port ChooseLogger took, so --port reaches the engine.
    if (!usb)
        settings.m_nPortNum = choice.comNumber;
    return choice;
}
