#pragma once
#include "update/EngineSnapshot.h"

#include <QString>

// How a command ended, in the few words a summary table, an event and the service record
// use: "updated", "version read", "declined", "failed", "stopped, logger unchanged",
// "stopped in the bootloader, partial image", or "not run".
QString OutcomeText(ECommandOutcome outcome);

// The firmware version as the status texts write it ("4.03"); empty for 0 (not read).
QString FirmwareText(float version);
