#pragma once
#include <QString>

#include <optional>

// The stages of an update as the logger lives them, each opened by what the updater sends:
// the wake-up from the start, the identity by "# 20", the version by "F", the bootloader
// switch by the first line after the version answer, the ready wait by the switch itself, and
// the frames by their place in the image (the extra frame is the one after the whole image).
enum class EUpdateStage {
    WakeUp,
    Identity,
    Version,
    BootSwitch,
    Ready,
    FirstFrame,
    MiddleFrame,
    LastFrame,
    ExtraFrame,
};

// What the logger does wrong at its stage:
// Silence   answers nothing from the stage on;
// Garble    corrupts the stage's answers (text, the ready byte, or the frame's accept byte);
// Noise     sends stray bytes after each answer of the stage;
// Reject    refuses: the switch with "NO BOOTLOADER", a frame every time it comes;
// LongLine  pads the stage's text answers far past a 127-character buffer;
// Unplug    pulls the cable when the stage opens.
enum class ESimFault { None, Silence, Garble, Noise, Reject, LongLine, Unplug };

struct SStageFault {
    ESimFault fault = ESimFault::None;
    EUpdateStage stage = EUpdateStage::WakeUp;
};

// "silence", "garble", "noise", "reject", "long-line", "unplug".
QString SimFaultName(ESimFault fault);
// "wakeup", "identity", "version", "switch", "ready", "first-frame", "middle-frame",
// "last-frame", "extra-frame".
QString UpdateStageName(EUpdateStage stage);

// "<fault>@<stage>", e.g. "silence@identity"; nullopt for anything else.
std::optional<SStageFault> StageFaultByName(const QString& text);
QString StageFaultName(const SStageFault& fault);
