#pragma once
#include "link/CommPort.h"
#include "platform/Clock.h"

#include <QString>

// Pauses of the register-26 query, which tells apart the two hardware variants that share the
// "LOGGER VK3550B" identity.
inline constexpr uint32_t kRegisterByteGapMs = 10;     // after each byte of "RE 26"
inline constexpr uint32_t kRegisterCrPauseMs = 100;    // before the closing CR
inline constexpr uint32_t kRegisterAnswerWaitMs = 1000; // after the CR, before reading

// Maps an upper-cased identity line to a logger type code (0: not identified). The first of the
// model table's identity tests whose mark the line contains decides. Sets bBootloader to 1 when "BOOTLOADER" appears
// after the first character (never clears it). For the "LOGGER VK3550B" identity the logger is
// asked for register 26 on `port`; an unusable answer gives 0 and leaves bBootloader alone.
int IdentifyLogger(CCommPort& port, IClock& clock, const QString& identity, int& bBootloader);
