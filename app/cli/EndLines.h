#pragma once
#include "update/EngineSnapshot.h"

#include <QString>

// The lines the terminal front end ends a logger's command with, the same for one logger and
// for each of `--all`. Multi-line texts hold "\n"; the caller prefixes each line as it prints.

// What the logger was left in after a stop, in a sentence or two.
QString StoppedText(const SEngineSnapshot& engine);

// What the logger is left in and what to do next, after a failure.
QString LeftInLine(const SEngineSnapshot& engine);

// What the check after the transfer found: "Verified: VK3400 runs 4.03." or why not; empty
// when no check was asked for.
QString VerificationLine(const SEngineSnapshot& engine);

// The unit as it introduced itself: its identity line and its bootloader's version, one line
// each; empty when the logger sent no identity.
QString UnitLines(const SEngineSnapshot& engine);

// The last line after a Download answered No: the logger keeps what it runs.
QString DeclinedText(const SEngineSnapshot& engine);

// The last line of a command: the stop line after a stop, the left-in line after a failed
// Download, the declined line after a No, the verification line after a checked one; empty
// when there is none to add.
QString ClosingLines(const SEngineSnapshot& engine, bool download, bool stopped);

// The command did what it was run for, and with a check asked for, the check confirmed it.
bool CommandSucceeded(const SEngineSnapshot& engine, bool download);

// The exit code of one logger's command that ended without a stop: kExitSuccess when it
// succeeded, kExitDeclined for a No, kExitFailure otherwise.
int ExitCodeForOutcome(const SEngineSnapshot& engine, bool download);
