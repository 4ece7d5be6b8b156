// The simulator's --fault switch names every fault at every stage, and nothing else.

#include "sim/StageFault.h"

#include <gtest/gtest.h>

namespace {

TEST(StageFaultNames, EveryFaultAtEveryStageReadsBackAsWritten)
{
    const ESimFault faults[] = {ESimFault::Silence, ESimFault::Garble,   ESimFault::Noise,
                                ESimFault::Reject,  ESimFault::LongLine, ESimFault::Unplug};
    const EUpdateStage stages[] = {
        EUpdateStage::WakeUp,     EUpdateStage::Identity,    EUpdateStage::Version,
        EUpdateStage::BootSwitch, EUpdateStage::Ready,       EUpdateStage::FirstFrame,
        EUpdateStage::MiddleFrame, EUpdateStage::LastFrame,  EUpdateStage::ExtraFrame,
    };
    for (const ESimFault fault : faults) {
        for (const EUpdateStage stage : stages) {
            const QString name = StageFaultName({fault, stage});
            const auto read = StageFaultByName(name.toUpper());
            ASSERT_TRUE(read.has_value()) << qPrintable(name);
            EXPECT_EQ(read->fault, fault) << qPrintable(name);
            EXPECT_EQ(read->stage, stage) << qPrintable(name);
        }
    }
}

TEST(StageFaultNames, AnythingElseIsRefused)
{
    for (const char* text : {"", "silence", "silence@", "@identity", "loud@identity",
                             "silence@nowhere", "silence@identity@version", "none@wakeup"}) {
        EXPECT_FALSE(StageFaultByName(QString::fromLatin1(text)).has_value()) << text;
    }
}

} // namespace
