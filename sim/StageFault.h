#pragma once
#include <QString>

#include <optional>

// The stages of an update as the logger lives them, each opened by what the updater sends:
// the wake-up from the start, the identity by "# 20", the version by "F", the bootloader
// switch by the first line after the version answer, the ready wait by the switch itself, and
// the frames by their place in the image (the extra frame is the one after the whole image),
// and the restart by the bootloader handing over to the new firmware after the whole image.
// The last three are not stages of their own but wider aims: every stage, every frame, and
// every frame that comes after a number of accepted ones.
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
    Restart,
    Any,
    EveryFrame,
    AfterFrames,
};

// What the logger does wrong at its stage:
// Silence   answers nothing from the stage on;
// Garble    corrupts the stage's answers (text, the ready byte, or the frame's accept byte);
// Noise     sends stray bytes after each answer of the stage;
// Reject    refuses: the switch with "NO BOOTLOADER", a frame every time it comes (or as
//           many times as the fault says), the new firmware at the restart (the logger comes
//           back with what it ran before: its old application, or its bootloader when it
//           started without one);
// LongLine  pads the stage's text answers far past a 127-character buffer;
// Unplug    pulls the cable when the stage opens.
// Silence and Unplug at the restart are a logger that does not come back after the image.
enum class ESimFault { None, Silence, Garble, Noise, Reject, LongLine, Unplug };

struct SStageFault {
    ESimFault fault = ESimFault::None;
    EUpdateStage stage = EUpdateStage::WakeUp;
    int afterFrames = 0; // AfterFrames: the accepted frames before the aim
    int times = 0;       // Reject at a frame: how many times it is refused; 0: every time
};

// "silence", "garble", "noise", "reject", "long-line", "unplug".
QString SimFaultName(ESimFault fault);
// "wakeup", "identity", "version", "switch", "ready", "first-frame", "middle-frame",
// "last-frame", "extra-frame", "restart", "any", "every-frame"; "after-N-frames" for AfterFrames.
QString UpdateStageName(EUpdateStage stage, int afterFrames = 0);

// "<fault>@<stage>", e.g. "silence@identity", with "*N" after a frame's rejection that comes
// N times ("reject@first-frame*3"); nullopt for anything else.
std::optional<SStageFault> StageFaultByName(const QString& text);
QString StageFaultName(const SStageFault& fault);

// The simulator's older whole-run switches, each one fault of this vocabulary.
// --reject-first N: the first frame is refused N times (nullopt for N = 0: no fault).
std::optional<SStageFault> RejectFirstFrames(int frames);
// --silent-after N and --unplug-after N: at the frame that comes after N accepted ones.
SStageFault SilentAfterFrames(int frames);
SStageFault UnplugAfterFrames(int frames);
// --garble-stage ANSWER: the identity, boot (the switch), version, ready or ack (every frame's)
// answer; "none" gives a fault of kind None; nullopt for an unknown answer.
std::optional<SStageFault> GarbledAnswer(const QString& answer);
// --noise and --long-line: at every stage.
SStageFault NoiseEverywhere();
SStageFault LongLinesEverywhere();
