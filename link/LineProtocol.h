#pragma once
#include "link/CommPort.h"
#include "platform/Clock.h"

#include <QString>

#include <cstdint>

// The loggers' plain ASCII command line: the updater types a command, the logger answers with
// one line ended by a carriage return. These are the pieces every exchange is built from.

// A reply line is complete at its CR; without one, the reader gives up this long after entry.
inline constexpr uint32_t kReplyDeadlineMs = 1750;
// Pause between two reads that brought nothing.
inline constexpr uint32_t kReplyPollMs = 50;
// A logger that keeps sending without ever ending its line is cut off this long after entry,
// so a babbling line cannot hold the caller; replies that stop arriving by the deadline never
// get near it.
inline constexpr uint32_t kReplyHardLimitMs = kReplyDeadlineMs + kReplyPollMs;
// The probe's pause after its CR and after a try that brought no usable line.
inline constexpr uint32_t kProbePauseMs = 100;
inline constexpr int kProbeTries = 2;
// A probe reply counts as an answer when it is longer than this.
inline constexpr int kProbeAnswerMinChars = 5;

// Reply buffer: at most kReplyBufferBytes - 1 characters and a terminating zero.
inline constexpr int kReplyBufferBytes = 128;

// Upper bound of what one drain discards. Several times the driver's input queue, so any
// backlog a logger leaves is gone, while a line that never falls silent still lets go.
inline constexpr int kDrainLimitBytes = 4 * kCommQueueBytes;

// Replies are upper-cased in ASCII only, so every character keeps its position and length.
QString UpperAscii(const QString& text);

// Writes the low byte of each character, one single-byte write per character, nothing added.
void SendText(CCommPort& port, const QString& text);

// Applies ShortTimeouts and discards input until a read brings nothing.
void DrainInput(CCommPort& port);

// Reads one reply line: CRs before the first character are skipped, LFs dropped, the first CR
// after a character ends the line. Without a CR the text read so far is returned once the
// deadline (fixed at entry) has passed. A zero byte ends the text. Expects ShortTimeouts.
QString ReadReply(CCommPort& port, IClock& clock);

// Sends a lone CR and reads the answer, up to two tries; returns the last reply read.
QString CrProbe(CCommPort& port, IClock& clock);

// The answer to "F\r\n", e.g. "F,4.04" or "F 4.04": 0 when it cannot be read.
float ParseFirmwareVersion(const QString& reply);

// The answer to "BOOT\r\n": the number 12 characters after "BOOT"; 0 for an error reply, a
// '?', or nothing readable.
float ParseBootloaderVersion(const QString& reply);
