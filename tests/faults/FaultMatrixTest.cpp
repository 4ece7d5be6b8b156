// Every stage of a download crossed with every fault the simulated logger can show, in both
// modes: whatever goes wrong, the Download ends with the stage's own words, the port closed,
// Detect and Download usable again, within the stage's own time-outs, and it reports success
// only when the logger really holds the whole image.

#include "InProcessDownload.h"
#include "StageBudgets.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// ----- The stages' own texts -----

const char* const kNotPluggedIn = "Logger did not respond. Make sure unit is plugged in";
const char* const kNotIdentified = "Device detection error";
const char* const kNoVersion = "Firmware detection error";
const char* const kNotTurnedOn = "Logger did not respond. Make sure unit is turned on";
const char* const kNoBootloader =
    "Logger has no bootloader installed.\nSend the logger to Orvane Raduvavivov for firmware update.";
const char* const kBootloaderSilent = "Bootloader not responding.";
const char* const kRs232NoAnswer = "VW VK3100 did not respond. Make sure unit has good batteries.";
const char* const kRs232WrongUnit = "Invalid target device.\r\nVW VK3100 can only be updated.";
const char* const kRs232BootloaderSilent = "VW VK3100 bootloader not responding.";
const char* const kRs232FrameSilent = "Firmware update failed.\r\nVK3100 is not responding.";
const char* const kRs232FrameRefused = "Firmware update failed.\r\nVK3100 rejected the firmware data.";

// Each of those words stands for one outcome the front ends report.
const std::map<std::string, ECommandOutcome> kOutcomeOfText{
    {kNotPluggedIn, ECommandOutcome::NotResponding},
    {kNotIdentified, ECommandOutcome::UnknownModel},
    {kNoVersion, ECommandOutcome::NotResponding},
    {kNotTurnedOn, ECommandOutcome::NotResponding},
    {kNoBootloader, ECommandOutcome::NoBootloader},
    {kBootloaderSilent, ECommandOutcome::NotResponding},
    {kRs232NoAnswer, ECommandOutcome::NotResponding},
    {kRs232WrongUnit, ECommandOutcome::WrongTarget},
    {kRs232BootloaderSilent, ECommandOutcome::NotResponding},
    {kRs232FrameSilent, ECommandOutcome::NotResponding},
    {kRs232FrameRefused, ECommandOutcome::Rejected},
};

// ----- The matrix -----

enum class EEnd {
    Updated,        // success report; the budget counts beyond the fault-free run
    Fails,          // the given text; the budget counts from the fault
    UsbSilentAt,    // the USB silence text with the counters at the faulty frame
    UsbRefusedAt,   // the USB rejection text with the counters at the faulty frame
    NotApplicable,  // the text says why
};

struct SExpect {
    EEnd end;
    const char* text;
    uint32_t budgetMs;
};

constexpr SExpect Updated(uint32_t extraMs = kRideOutMs) { return {EEnd::Updated, nullptr, extraMs}; }
constexpr SExpect Fails(const char* text, uint32_t budgetMs) { return {EEnd::Fails, text, budgetMs}; }
constexpr SExpect UsbSilent() { return {EEnd::UsbSilentAt, nullptr, kUsbFrameWorstMs}; }
constexpr SExpect UsbRefused() { return {EEnd::UsbRefusedAt, nullptr, kUsbRejectRunWorstMs}; }
constexpr SExpect NotApplicable(const char* why) { return {EEnd::NotApplicable, why, 0}; }

constexpr std::array kStages{
    EUpdateStage::WakeUp,     EUpdateStage::Identity,    EUpdateStage::Version,
    EUpdateStage::BootSwitch, EUpdateStage::Ready,       EUpdateStage::FirstFrame,
    EUpdateStage::MiddleFrame, EUpdateStage::LastFrame,  EUpdateStage::ExtraFrame,
};
constexpr std::array kFaults{
    ESimFault::Silence, ESimFault::Garble,   ESimFault::Noise,
    ESimFault::Reject,  ESimFault::LongLine, ESimFault::Unplug,
};
using SGrid = std::array<std::array<SExpect, kFaults.size()>, kStages.size()>;

const char* const kOnlyFramesRefused =
    "the line dialogue has no refusal; only the switch and the frames can be refused";
const char* const kSingleByteAnswers =
    "the bootloader answers in single bytes; there is no line to overrun";
const SExpect kNoLine = NotApplicable(kSingleByteAnswers);
const SExpect kNoRefusal = NotApplicable(kOnlyFramesRefused);
const SExpect kNoExtraFrame =
    NotApplicable("a USB transfer ends with the last frame of the image; there is no extra frame");

// Columns: silence, garble, noise, reject, long line, unplug.
const SGrid kUsbGrid{{
    /* wake-up   */ {Fails(kNotPluggedIn, kDetectionWorstMs), Updated(), Updated(), kNoRefusal,
                     Updated(), Fails(kNotPluggedIn, kDetectionWorstMs)},
    /* identity  */ {Fails(kNotPluggedIn, kDetectionWorstMs), Fails(kNotIdentified, kDetectionWorstMs),
                     Updated(), kNoRefusal, Updated(), Fails(kNotPluggedIn, kDetectionWorstMs)},
    /* version   */ {Fails(kNoVersion, kVersionWorstMs), Fails(kNoVersion, kVersionWorstMs), Updated(),
                     kNoRefusal, Updated(), Fails(kNoVersion, kVersionWorstMs)},
    /* switch    */ {Fails(kNotTurnedOn, kUsbSwitchWorstMs), Updated(), Updated(),
                     Fails(kNoBootloader, kUsbSwitchWorstMs), Updated(),
                     Fails(kNotTurnedOn, kUsbSwitchWorstMs)},
    /* ready     */ {Fails(kBootloaderSilent, kReadyWorstMs), Fails(kBootloaderSilent, kReadyWorstMs),
                     Updated(), NotApplicable("the ready wait takes any other byte as chatter"),
                     kNoLine, Fails(kBootloaderSilent, kReadyWorstMs)},
    /* first     */ {UsbSilent(), Updated(), Updated(), UsbRefused(), kNoLine, UsbSilent()},
    /* middle    */ {UsbSilent(), Updated(), Updated(), UsbRefused(), kNoLine, UsbSilent()},
    /* last      */ {UsbSilent(), Updated(), Updated(), UsbRefused(), kNoLine, UsbSilent()},
    /* extra     */ {kNoExtraFrame, kNoExtraFrame, kNoExtraFrame, kNoExtraFrame, kNoExtraFrame,
                     kNoExtraFrame},
}};

const SGrid kRs232Grid{{
    // A garbled wake-up answer is still waiting when detection reads the identity.
    /* wake-up   */ {Fails(kNotPluggedIn, kDetectionWorstMs), Fails(kNotIdentified, kDetectionWorstMs),
                     Updated(), kNoRefusal, Updated(), Fails(kNotPluggedIn, kDetectionWorstMs)},
    // Identified from a wake-up answer, so only silence at the version query ends it; a pulled
    // cable takes the waiting answers with it.
    /* identity  */ {Fails(kNoVersion, kStaleIdentityWorstMs), Updated(), Updated(), kNoRefusal,
                     Updated(), Fails(kNotPluggedIn, kDetectionWorstMs)},
    /* version   */ {Fails(kNoVersion, kVersionWorstMs), Fails(kNoVersion, kVersionWorstMs), Updated(),
                     kNoRefusal, Updated(), Fails(kNoVersion, kVersionWorstMs)},
    /* switch    */ {Fails(kRs232NoAnswer, kRs232SwitchWorstMs), Fails(kRs232WrongUnit, kRs232SwitchWorstMs),
                     Updated(),
                     NotApplicable("the RS232 entry asks no bootloader question before switching"),
                     Updated(), Fails(kRs232NoAnswer, kRs232SwitchWorstMs)},
    /* ready     */ {Fails(kRs232BootloaderSilent, kReadyWorstMs),
                     Fails(kRs232BootloaderSilent, kReadyWorstMs), Updated(),
                     NotApplicable("the ready wait takes any other byte as chatter"), kNoLine,
                     Fails(kRs232BootloaderSilent, kReadyWorstMs)},
    /* first     */ {Fails(kRs232FrameSilent, kRs232FrameWorstMs), Updated(), Updated(),
                     Fails(kRs232FrameRefused, kRs232RejectRunWorstMs), kNoLine,
                     Fails(kRs232FrameSilent, kRs232FrameWorstMs)},
    /* middle    */ {Fails(kRs232FrameSilent, kRs232FrameWorstMs), Updated(), Updated(),
                     Fails(kRs232FrameRefused, kRs232RejectRunWorstMs), kNoLine,
                     Fails(kRs232FrameSilent, kRs232FrameWorstMs)},
    /* last      */ {Fails(kRs232FrameSilent, kRs232FrameWorstMs), Updated(), Updated(),
                     Fails(kRs232FrameRefused, kRs232RejectRunWorstMs), kNoLine,
                     Fails(kRs232FrameSilent, kRs232FrameWorstMs)},
    // The whole image is in: silence or refusals of the closing frame end as a success.
    /* extra     */ {Updated(kRs232FrameWorstMs), Updated(), Updated(), Updated(kRs232RejectRunWorstMs),
                     kNoLine, Updated()},
}};

struct SCell {
    const SUpdateMode* mode;
    EUpdateStage stage;
    ESimFault fault;
    SExpect expect;
};

std::vector<SCell> AllCells()
{
    std::vector<SCell> cells;
    for (const auto& [mode, grid] : {std::pair{&kUsbMode, &kUsbGrid}, std::pair{&kRs232Mode, &kRs232Grid}}) {
        for (size_t s = 0; s < kStages.size(); ++s) {
            for (size_t f = 0; f < kFaults.size(); ++f)
                cells.push_back({mode, kStages[s], kFaults[f], (*grid)[s][f]});
        }
    }
    return cells;
}

std::string CellName(const SCell& cell)
{
    std::string name = std::string(cell.mode->name) + "_" +
                       StageFaultName({cell.fault, cell.stage}).toStdString();
    for (char& c : name) {
        if (c == '-' || c == '@')
            c = '_';
    }
    return name;
}

void PrintTo(const SCell& cell, std::ostream* out)
{
    *out << CellName(cell);
}

int FrameIndexOf(EUpdateStage stage, const SImageFacts& facts)
{
    switch (stage) {
    case EUpdateStage::FirstFrame:
        return 0;
    case EUpdateStage::MiddleFrame:
        return facts.Frames() / 2;
    case EUpdateStage::LastFrame:
        return facts.Frames() - 1;
    default:
        return facts.Frames();
    }
}

QString ExpectedStatus(const SCell& cell)
{
    const SImageFacts facts = ImageFactsOf(*cell.mode);
    const int frame = FrameIndexOf(cell.stage, facts);
    const int before = facts.frameOffsets.at(static_cast<size_t>(frame));
    switch (cell.expect.end) {
    case EEnd::Updated:
        return QString::asprintf("Logger firmware updated to version %.2f",
                                 double(cell.mode->carriedVersion));
    case EEnd::UsbSilentAt:
        return QString::asprintf("Firmware update failed %d %d %d.\r\nLogger is not responding.",
                                 before, frame, before);
    case EEnd::UsbRefusedAt:
        return QString::asprintf("Firmware update failed.\r\nData send = %d. Frames sent = %d",
                                 before, frame);
    default:
        return QString::fromLatin1(cell.expect.text);
    }
}

ECommandOutcome ExpectedOutcome(const SCell& cell)
{
    switch (cell.expect.end) {
    case EEnd::Updated:
        return ECommandOutcome::Updated;
    case EEnd::UsbSilentAt:
        return ECommandOutcome::NotResponding;
    case EEnd::UsbRefusedAt:
        return ECommandOutcome::Rejected;
    default:
        return kOutcomeOfText.at(cell.expect.text);
    }
}

// The end of a Download without any fault, per mode: the yardstick for faults it rides out.
const SDownloadEnd& FaultFreeEnd(const SUpdateMode& mode)
{
    static std::map<const SUpdateMode*, SDownloadEnd> ends;
    auto found = ends.find(&mode);
    if (found == ends.end())
        found = ends.emplace(&mode, CInProcessDownload(mode, SStageFault{}).Run()).first;
    return found->second;
}

class FaultMatrix : public testing::TestWithParam<SCell> {};

TEST_P(FaultMatrix, EndsWithTheStagesOwnWordsAndTheWindowUsable)
{
    const SCell& cell = GetParam();
    if (cell.expect.end == EEnd::NotApplicable)
        GTEST_SKIP() << "does not apply: " << cell.expect.text;

    CInProcessDownload download(*cell.mode, {cell.fault, cell.stage});
    const SDownloadEnd end = download.Run();

    const bool updated = cell.expect.end == EEnd::Updated;
    EXPECT_EQ(end.status.toStdString(), ExpectedStatus(cell).toStdString());
    EXPECT_EQ(end.back, updated ? kLightGreen : kLightRed);
    EXPECT_EQ(end.outcome, ExpectedOutcome(cell));
    EXPECT_EQ(end.informationBoxes, updated ? 1 : 0);
    EXPECT_TRUE(end.portObjectGone);
    EXPECT_FALSE(end.lineOpen);
    EXPECT_TRUE(end.buttonsEnabled);
    EXPECT_EQ(end.transferState, kTransferIdle);
    EXPECT_EQ(end.progress, 0);

    // Nothing lost: success only with the whole image in the logger, and no frame corrupted.
    EXPECT_EQ(end.logger.imageComplete, updated);
    EXPECT_EQ(end.logger.framesMismatched, 0);

    ASSERT_GE(end.faultAtMs, 0) << "the fault never acted: the cell tests nothing";
    if (updated) {
        const SDownloadEnd& faultFree = FaultFreeEnd(*cell.mode);
        ASSERT_EQ(faultFree.status.toStdString(), ExpectedStatus(cell).toStdString());
        EXPECT_LE(end.endMs, faultFree.endMs + cell.expect.budgetMs);
    } else {
        EXPECT_LE(end.endMs - static_cast<uint32_t>(end.faultAtMs), cell.expect.budgetMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, testing::ValuesIn(AllCells()),
                         [](const testing::TestParamInfo<SCell>& info) { return CellName(info.param); });

} // namespace
