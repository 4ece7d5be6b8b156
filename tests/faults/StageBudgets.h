#pragma once
#include "link/CommPort.h"
#include "link/LineProtocol.h"
#include "update/TransferPump.h"
#include "update/UpdateEngine.h"

#include <cstdint>

// How long each stage of a Download may take at worst, from the engine's own pauses and
// time-outs. A fault may cost a stage its whole budget, never more.

// One reply line at worst: its deadline, the poll that finds it passed, and that poll's read.
inline constexpr uint32_t kReplyWorstMs = kReplyHardLimitMs + kReplyPollMs;
inline constexpr uint32_t kProbeWorstMs = kProbeTries * (2 * kProbePauseMs + kReplyWorstMs);
// Detection of a logger that stops answering: both wake-up pauses, the identity request's
// pauses, two probes, the bootloader-version line (about nine seconds).
inline constexpr uint32_t kDetectionWorstMs = 2 * kWakeUpPauseMs + kIdentityPrefixPauseMs +
                                              kIdentityRequestPauseMs + 2 * kProbeWorstMs +
                                              kReplyWorstMs + kBootReplyPauseMs;
inline constexpr uint32_t kVersionWorstMs = kFirmwareReplyPauseMs + kReplyWorstMs;
inline constexpr uint32_t kUsbSwitchWorstMs = kProbeWorstMs + kReplyWorstMs;
inline constexpr uint32_t kRs232SwitchWorstMs = 2 * (kRs232WakePauseMs + kReplyWorstMs);
// From the switch command to giving up on the ready byte.
inline constexpr uint32_t kReadyWorstMs =
    kBootloaderStartPauseMs + kReadySilenceLimitMs + 2 * kReadyPollMs + kTransferTickMs;
// One frame's answer wait (a one-byte read waits twice the time-out value), and its tick.
inline constexpr uint32_t kUsbFrameWorstMs = 2 * kUsbTransferTimeoutMs + kTransferTickMs;
inline constexpr uint32_t kRs232FrameWorstMs = 2 * kRs232TransferTimeoutMs + kTransferTickMs;
// A run of rejections costs a tick and an empty drain read per rejection.
inline constexpr uint32_t kUsbRejectRunWorstMs = kUsbRejectionLimit * 2 * kTransferTickMs;
inline constexpr uint32_t kRs232RejectRunWorstMs = kRs232RejectionLimit * 2 * kTransferTickMs;
// The RS232 unit answers the wake-up's empty lines with its identity, and detection reads the
// identity request's answer after those; a unit silent from the identity request on is still
// identified, and the Download gives up at the version query after the fixed pause.
inline constexpr uint32_t kStaleIdentityWorstMs =
    kDetectionWorstMs + kAfterImageLoadPauseMs + kProbeWorstMs + kVersionWorstMs;
// A fault the updater rides out costs it no more than a repeated frame.
inline constexpr uint32_t kRideOutMs = 4 * kTransferTickMs;

// From the press of Download to the end of each stage when the logger misbehaves nowhere
// earlier, at worst.
inline constexpr uint32_t kPressToDetectedMs = 2 * kButtonPauseMs + kDetectionWorstMs;
inline constexpr uint32_t kPressToVersionMs =
    kPressToDetectedMs + kAfterImageLoadPauseMs + kProbeWorstMs + kVersionWorstMs;
inline constexpr uint32_t kPressToArmedMs =
    kPressToVersionMs + kBeforeEntryPauseMs + kUsbSwitchWorstMs + 8 * kBootCommandBytePauseMs +
    kReadyWorstMs + kTransferStartPauseMs + kAfterSwitchPauseMs;
// The window sends at most one frame per tick of timer 1.
inline constexpr uint32_t TransferWorstMs(int frames)
{
    return static_cast<uint32_t>(frames) * kTransferTickMs;
}
