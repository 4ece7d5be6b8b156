// The simulator's --fault switch names every fault at every stage, and nothing else.

#include "sim/StageFault.h"

#include <gtest/gtest.h>

namespace {

// Round trip of each listed fault crossed with each listed stage, 6 × 10 = 60 names, each written
// by StageFaultName and read back by StageFaultByName.
TEST(StageFaultNames, EveryFaultAtEveryStageReadsBackAsWritten)
{
    const ESimFault faults[] = {ESimFault::Silence, ESimFault::Garble,   ESimFault::Noise,
                                ESimFault::Reject,  ESimFault::LongLine, ESimFault::Unplug};
    const EUpdateStage stages[] = {
        EUpdateStage::WakeUp,     EUpdateStage::Identity,    EUpdateStage::Version,
        EUpdateStage::BootSwitch, EUpdateStage::Ready,       EUpdateStage::FirstFrame,
        EUpdateStage::MiddleFrame, EUpdateStage::LastFrame,  EUpdateStage::ExtraFrame,
        EUpdateStage::Restart,
    };
    for (const ESimFault fault : faults) {
        for (const EUpdateStage stage : stages) {
            const QString name = StageFaultName({fault, stage});
            // The name is upper-cased before it is read, so this requires StageFaultByName to take
            // names in any letter case.
            const auto read = StageFaultByName(name.toUpper());
            // ASSERT rather than EXPECT: dereferencing an empty result on the next lines would be
            // undefined, so the test stops at the first unreadable name.
            ASSERT_TRUE(read.has_value()) << qPrintable(name);
            EXPECT_EQ(read->fault, fault) << qPrintable(name);
            EXPECT_EQ(read->stage, stage) << qPrintable(name);
        }
    }
}

// The wider aims the older switches are spelt with, and a counted rejection.
TEST(StageFaultNames, WiderAimsAndCountsReadBackAsWritten)
{
    // These read back unchanged, counts included, among them a zero count after AfterFrames.
    const SStageFault faults[] = {
        {ESimFault::Noise, EUpdateStage::Any, 0, 0},
        {ESimFault::Garble, EUpdateStage::EveryFrame, 0, 0},
        {ESimFault::Unplug, EUpdateStage::AfterFrames, 40, 0},
        {ESimFault::Silence, EUpdateStage::AfterFrames, 0, 0},
        {ESimFault::Reject, EUpdateStage::FirstFrame, 0, 3},
    };
    for (const SStageFault& fault : faults) {
        const QString name = StageFaultName(fault);
        // Read back as written here, not upper-cased as in the test above.
        const auto read = StageFaultByName(name);
        ASSERT_TRUE(read.has_value()) << qPrintable(name);
        EXPECT_EQ(read->fault, fault.fault) << qPrintable(name);
        EXPECT_EQ(read->stage, fault.stage) << qPrintable(name);
        EXPECT_EQ(read->afterFrames, fault.afterFrames) << qPrintable(name);
        EXPECT_EQ(read->times, fault.times) << qPrintable(name);
    }
}

TEST(StageFaultNames, AnythingElseIsRefused)
{
    // Refused here: empty text, a missing fault or stage, unknown words, two '@', "none" as the
    // fault, a negative or non-numeric frame count, a zero or missing count after '*', and a count
    // on noise.
    for (const char* text : {"", "silence", "silence@", "@identity", "loud@identity",
                             "silence@nowhere", "silence@identity@version", "none@wakeup",
                             "silence@after--1-frames", "silence@after-x-frames",
                             "reject@first-frame*0", "reject@first-frame*", "noise@identity*2"}) {
        EXPECT_FALSE(StageFaultByName(QString::fromLatin1(text)).has_value()) << text;
    }
}

} // namespace
