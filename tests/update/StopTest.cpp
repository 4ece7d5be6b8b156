// A stop request on the virtual clock: before the bootloader switch it ends the command at the
// next pause, with nothing more sent and the logger as it was; after the switch the entry runs
// on to the armed transfer, which stops before its next frame.

#include "EngineFixture.h"

#include "update/TransferPump.h"

namespace {

struct SStopCase {
    const char* name;
    const char* stopAtStatus; // the stop is asked for as this status text is shown
    ECommandOutcome outcome;
    bool switchSent;
};

void PrintTo(const SStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class StopRequest : public EngineTest, public ::testing::WithParamInterface<SStopCase> {};

TEST_P(StopRequest, TakesEffectAtTheNextSafePoint)
{
    const SStopCase& c = GetParam();
    const QByteArray image = MakeImage({532, 300, 40});
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = "F,1.50";
    LoadImageFrom(image);
    uint32_t stoppedAt = 0;
    surface.onStatus = [&](const QString& text) {
        if (text == QLatin1String(c.stopAtStatus) && !engine.Snapshot().stopRequested) {
            stoppedAt = clock.GetTickCount();
            engine.RequestStop();
        }
    };

    engine.OnDownload();
    PumpTransferOnOwnClock(engine, 100, [this](uint32_t ms) { clock.Advance(ms); });

    const SEngineSnapshot end = engine.Snapshot();
    EXPECT_EQ(end.outcome, c.outcome);
    EXPECT_EQ(end.loggerChanged, c.switchSent);
    EXPECT_EQ(end.transferState, kTransferIdle);
    EXPECT_FALSE(end.portObject);
    EXPECT_FALSE(line.open);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
    QByteArray sent;
    for (const CScriptedLogger::SWrite& write : line.writes)
        sent += write.bytes;
    EXPECT_EQ(sent.contains("BOOT 1\r\n"), c.switchSent) << Escaped(sent);
    EXPECT_TRUE(logger.frames.empty()) << "no frame goes out once the stop is asked for";
    if (!c.switchSent) {
        // What was under way goes out; nothing after the next pause does.
        EXPECT_THAT(BurstsFrom(stoppedAt + 1), ::testing::IsEmpty());
    }
    // A stop is final: the engine takes no further command.
    engine.OnDetect();
    EXPECT_EQ(engine.Snapshot().outcome, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StopRequest,
    ::testing::Values(
        SStopCase{"WakeUp", "Communicating with the logger", ECommandOutcome::Stopped, false},
        SStopCase{"PauseBeforeEntry", "Device detected successfully", ECommandOutcome::Stopped, false},
        SStopCase{"BootloaderStart", "Initializing bootloader...", ECommandOutcome::StoppedInBootloader,
                  true},
        SStopCase{"Armed", "Downloading new firmware...", ECommandOutcome::StoppedInBootloader, true}),
    [](const ::testing::TestParamInfo<SStopCase>& info) { return std::string(info.param.name); });

} // namespace
