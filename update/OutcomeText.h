#pragma once
#include "update/CommandOutcome.h"
#include "update/EngineSnapshot.h"

#include <QString>

// How a command ended, in the few words a summary table, an event and the service record
// use: "updated", "version read", "declined", "failed", "stopped, logger unchanged",
// "stopped in the bootloader, partial image", or "not run". Every failure reads "failed" here,
// so scripts written against these words keep working; FailureText says which one.
QString OutcomeText(ECommandOutcome outcome);

// Which failure: "no logger", "no port", "port busy", "no access", "not responding", "unknown
// model", "no firmware", "rejected", "no bootloader", "wrong target" or "image error"; empty
// for an outcome that is no failure.
QString FailureText(ECommandOutcome outcome);

// What the logger was left in: "unchanged", "new firmware", "bootloader, partial image" or
// "not known".
QString LeftInText(ELeftIn leftIn);

// What the check after the transfer found: "verified", "no answer", "bootloader",
// "old version", "other version", "other logger" or "stopped"; empty when none was asked for.
QString VerificationText(EVerification verification);

// The line that follows "Error: COMn in use or does not exist.": what kept the port closed and
// what to do about it ("Port busy: /dev/ttyUSB0 is held by process 812 (minicom); ..."). Empty
// when the command did not end on a port that would not open, or the system said nothing more.
QString OpenRefusalText(const SEngineSnapshot& engine);

// The firmware version as the status texts write it ("4.03"); empty for 0 (not read).
QString FirmwareText(float version);
