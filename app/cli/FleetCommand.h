#pragma once
#include "app/cli/CliCommands.h"
#include "app/cli/CliOptions.h"
#include "app/cli/EndLines.h"
#include "link/PortDiscovery.h"
#include "update/EngineSnapshot.h"

#include <QList>
#include <QString>

// One logger of `--all`: its port, how it is reached, and the model its USB name gives.
struct SFleetTarget {
    int comNumber = 0;
    bool usb = true;
    QString model; // empty until identified (RS232)
};

// The loggers of `--all`: each USB port whose name the discovery table accepts (only those
// of `usbChoice` when it is not empty; a chosen port without such a name is still tried, so
// that it is reported), then each RS232 port given, in the order given.
QList<SFleetTarget> FleetTargets(const QList<SSerInfo>& ports, const QList<int>& usbChoice,
                                 const QList<int>& rs232Ports);

// Detect or Download on every logger of FleetTargets at once, each on an engine of its own;
// a summary table (or a result event per logger) at the end. Exit code 0 when every logger
// succeeded, 1 when any failed or none was found, 128 + signal after a stop.
int RunFleetCommand(const SCliOptions& options, const SCliIo& io, bool download);

// Detect or Download on the one logger of the options or the settings, as JSON Lines.
int RunJsonLoggerCommand(const SCliOptions& options, const SCliIo& io, bool download);
