#pragma once
#include "link/PortDiscovery.h"
#include "update/EngineSnapshot.h"

#include <QStringList>

// The lines the terminal front end prints below a command's last status when the logger could
// not be reached: why the port would not open, or, when no USB logger port was found, the
// serial ports seen (from `ports`) and the names a logger's port must have. Empty for every
// other end of a command.
QStringList FailureDetailLines(const SEngineSnapshot& engine, const CEnumSerialPorts& ports);
