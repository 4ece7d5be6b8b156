// What a Download leaves behind on the virtual clock: the check after a complete transfer
// (its wait, the detection exchange it repeats, and what it finds), what the logger is left in
// at each kind of end, and the identity line the engine keeps of the unit.

#include "EngineFixture.h"

#include "update/TransferPump.h"

#include <functional>

using ::testing::ElementsAre;

namespace {

const QByteArray kImage = MakeImage({532, 128, 20});
constexpr int kLastFrame = 2;

// The check's exchange as it runs against a logger that answers at once, from the moment the
// reopened port is open: drain, wake-up, probe, identity request and probe, the pause before
// the version, drain, "F".
std::vector<std::string> CheckBursts(uint32_t openedAt)
{
    const auto at = [openedAt](uint32_t ms) { return std::to_string(openedAt + ms) + ":"; };
    return {at(2) + "\\r\\n",  at(102) + "\\r\\n", at(202) + "\\r", at(302) + "#",
            at(402) + "# 20", at(902) + "\\r",     at(2004) + "F\\r\\n"};
}

class VerifyTest : public EngineTest {
protected:
    // A USB Download of kImage asking for the check; `restart` runs as the logger accepts the
    // last frame. Returns the time of that frame.
    uint32_t DownloadAndCheck(const std::function<void()>& restart)
    {
        engine.SetDownloadOptions({true});
        logger.answerFrame = [restart](int index, const QByteArray&) -> std::optional<uint8_t> {
            if (index == kLastFrame && restart)
                restart();
            return kFrameAccepted;
        };
        ArmUsbTransfer(kImage);
        RunTransfer();
        return logger.frameTimes.back();
    }
};

TEST_F(VerifyTest, WaitsForTheNewFirmwareThenAsksTheLoggerAgain)
{
    const uint32_t lastFrameAt = DownloadAndCheck([this] {
        logger.StartApplication();
        logger.firmwareReply = "F,4.04";
    });

    // Nothing goes out for the whole wait; then the port is opened afresh, as detection does.
    ASSERT_EQ(line.opens.size(), 2u);
    const uint32_t openedAt = lastFrameAt + kNewFirmwareStartWaitMs;
    EXPECT_EQ(line.opens[1].at, openedAt);
    EXPECT_EQ(line.opens[1].name, QStringLiteral("\\\\.\\COM200"));
    EXPECT_EQ(line.opens[1].baud, uint32_t(kDetectUsbBaud));
    EXPECT_EQ(BurstsFrom(lastFrameAt + 1), CheckBursts(openedAt));
    EXPECT_THAT(StatusesFrom(lastFrameAt),
                ElementsAre(std::to_string(lastFrameAt) + ":Logger firmware updated to version 4.04",
                            std::to_string(lastFrameAt) + ":Waiting for the logger to start its new firmware...",
                            std::to_string(openedAt + 2) + ":Communicating with the logger"));

    const SEngineSnapshot end = engine.Snapshot();
    EXPECT_EQ(end.outcome, ECommandOutcome::Updated);
    EXPECT_EQ(end.verification, EVerification::Verified);
    EXPECT_FLOAT_EQ(end.verifiedVersion, 4.04f);
    EXPECT_FLOAT_EQ(end.loggerVersion, 1.50f); // what it ran before stays the record's
    EXPECT_EQ(end.leftIn, ELeftIn::NewFirmware);
    EXPECT_FALSE(end.commandRunning);
    EXPECT_FALSE(end.portObject);
    EXPECT_FALSE(line.open);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
    // The check does not open the information box a second time.
    EXPECT_EQ(surface.informations.size(), 1);
}

TEST_F(VerifyTest, WithoutTheOptionThePortClosesAfterTheLastFrame)
{
    ArmUsbTransfer(kImage);
    RunTransfer();
    EXPECT_EQ(line.opens.size(), 1u);
    EXPECT_THAT(BurstsFrom(logger.frameTimes.back() + 1), ::testing::IsEmpty());
    EXPECT_EQ(engine.Snapshot().verification, EVerification::NotAsked);
    EXPECT_EQ(engine.Snapshot().outcome, ECommandOutcome::Updated);
}

struct SFindingCase {
    const char* name;
    // What the logger does as it takes the last frame.
    std::function<void(CFakeLogger&, CScriptedLogger&)> restart;
    EVerification found;
    float version;     // the version the check read; 0 when none
    uint32_t tookMs;   // from the last frame to the end of the check
};

void PrintTo(const SFindingCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckFinding : public VerifyTest, public ::testing::WithParamInterface<SFindingCase> {};

TEST_P(CheckFinding, NamesWhatAnswered)
{
    const SFindingCase& c = GetParam();
    const uint32_t lastFrameAt = DownloadAndCheck([this, &c] { c.restart(logger, line); });

    const SEngineSnapshot end = engine.Snapshot();
    EXPECT_EQ(end.verification, c.found);
    EXPECT_FLOAT_EQ(end.verifiedVersion, c.version);
    EXPECT_EQ(clock.GetTickCount() - lastFrameAt, c.tookMs);
    // Whatever the check finds, the transfer stays a success and every end is the same.
    EXPECT_EQ(end.outcome, ECommandOutcome::Updated);
    EXPECT_EQ(end.leftIn, ELeftIn::NewFirmware);
    EXPECT_FALSE(end.portObject);
    EXPECT_FALSE(line.open);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

// With the port back at once, a logger that answers everything takes the 3000 ms wait and
// 2104 ms of exchange (1002 ms when the identity already settles it), and a silent one the wait
// and detection's wake-up and two probes run dry (8682 ms).
INSTANTIATE_TEST_SUITE_P(
    Findings, CheckFinding,
    ::testing::Values(
        SFindingCase{"OldVersion", [](CFakeLogger& logger, CScriptedLogger&) { logger.StartApplication(); },
                     EVerification::OldVersion, 1.50f, 5104},
        SFindingCase{"OtherVersion",
                     [](CFakeLogger& logger, CScriptedLogger&) {
                         logger.StartApplication();
                         logger.firmwareReply = "F,4.10";
                     },
                     EVerification::OtherVersion, 4.10f, 5104},
        SFindingCase{"Bootloader",
                     [](CFakeLogger& logger, CScriptedLogger&) {
                         logger.StartApplication();
                         logger.inBootloader = true;
                         logger.identity = "LOGGER VK3100B BOOTLOADER V2.01";
                     },
                     EVerification::InBootloader, 0.0f, 4002},
        SFindingCase{"OtherModel",
                     [](CFakeLogger& logger, CScriptedLogger&) {
                         logger.StartApplication();
                         logger.identity = "LOGGER VK3400";
                     },
                     EVerification::OtherLogger, 0.0f, 4002},
        SFindingCase{"Silent",
                     [](CFakeLogger& logger, CScriptedLogger&) {
                         logger.StartApplication();
                         logger.identity.clear();
                     },
                     EVerification::NoAnswer, 0.0f, 11682},
        SFindingCase{"NoVersion",
                     [](CFakeLogger& logger, CScriptedLogger&) {
                         logger.StartApplication();
                         logger.firmwareReply = "?";
                     },
                     EVerification::NoAnswer, 0.0f, 5104},
        // The port never returns: tried every 500 ms for 10 s after the wait.
        SFindingCase{"PortGone",
                     [](CFakeLogger&, CScriptedLogger& line) { line.openResult = ESerialResult::NoDevice; },
                     EVerification::NoAnswer, 0.0f, 13000}),
    [](const ::testing::TestParamInfo<SFindingCase>& info) { return std::string(info.param.name); });

TEST_F(VerifyTest, PortThatComesBackLateIsTakenAtTheNextTry)
{
    const uint32_t lastFrameAt = DownloadAndCheck([this] {
        logger.StartApplication();
        logger.firmwareReply = "F,4.04";
        line.opensRefused = 3; // the system announces the port again 1.5 s after the wait
    });

    ASSERT_EQ(line.opens.size(), 5u);
    const uint32_t openedAt = lastFrameAt + kNewFirmwareStartWaitMs + 3 * kPortReturnPollMs;
    EXPECT_EQ(line.opens.back().at, openedAt);
    EXPECT_EQ(BurstsFrom(lastFrameAt + 1), CheckBursts(openedAt));
    EXPECT_EQ(engine.Snapshot().verification, EVerification::Verified);
}

TEST_F(VerifyTest, StopDuringTheWaitEndsTheCheckOnly)
{
    surface.onStatus = [this](const QString& text) {
        if (text == QLatin1String("Waiting for the logger to start its new firmware..."))
            engine.RequestStop();
    };
    const uint32_t lastFrameAt = DownloadAndCheck([this] { logger.StartApplication(); });

    const SEngineSnapshot end = engine.Snapshot();
    EXPECT_EQ(end.outcome, ECommandOutcome::Updated);
    EXPECT_EQ(end.verification, EVerification::Stopped);
    EXPECT_EQ(end.leftIn, ELeftIn::NewFirmware);
    EXPECT_EQ(line.opens.size(), 1u);
    EXPECT_THAT(BurstsFrom(lastFrameAt + 1), ::testing::IsEmpty());
}

// ----- What each end leaves the logger in -----

struct SLeftInCase {
    const char* name;
    std::function<void(CFakeLogger&, CRecordingSurface&)> setUp;
    const char* stopAtStatus; // empty: no stop
    ECommandOutcome outcome;
    ELeftIn leftIn;
};

void PrintTo(const SLeftInCase& c, std::ostream* out)
{
    *out << c.name;
}

class LeftIn : public EngineTest, public ::testing::WithParamInterface<SLeftInCase> {};

TEST_P(LeftIn, FollowsThePhaseTheCommandEndedIn)
{
    const SLeftInCase& c = GetParam();
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = "F,1.50";
    LoadImageFrom(MakeImage(std::vector<int>(5, 532)));
    c.setUp(logger, surface);
    const QString stopAt = QString::fromLatin1(c.stopAtStatus);
    surface.onStatus = [this, &stopAt](const QString& text) {
        if (!stopAt.isEmpty() && text == stopAt)
            engine.RequestStop();
    };
    engine.OnDownload();
    RunTransfer();

    EXPECT_EQ(engine.Snapshot().outcome, c.outcome);
    EXPECT_EQ(engine.Snapshot().leftIn, c.leftIn);
}

std::optional<uint8_t> AcceptFirst(int index, const QByteArray&)
{
    return index == 0 ? std::optional<uint8_t>(kFrameAccepted) : std::nullopt;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LeftIn,
    ::testing::Values(
        SLeftInCase{"NoLoggerAnswer", [](CFakeLogger& l, CRecordingSurface&) { l.identity.clear(); }, "",
                    ECommandOutcome::NotResponding, ELeftIn::Unchanged},
        SLeftInCase{"Declined", [](CFakeLogger& l, CRecordingSurface&) { l.firmwareReply = "F,4.04"; }, "",
                    ECommandOutcome::Declined, ELeftIn::Unchanged},
        SLeftInCase{"NoBootloader", [](CFakeLogger& l, CRecordingSurface&) { l.bootReply = "NO BOOTLOADER"; },
                    "", ECommandOutcome::NoBootloader, ELeftIn::Unchanged},
        SLeftInCase{"StoppedBeforeTheSwitch", [](CFakeLogger&, CRecordingSurface&) {},
                    "Device detected successfully", ECommandOutcome::Stopped, ELeftIn::Unchanged},
        SLeftInCase{"BootloaderSilentAfterTheSwitch",
                    [](CFakeLogger& l, CRecordingSurface&) { l.startScript.clear(); }, "",
                    ECommandOutcome::NotResponding, ELeftIn::Unknown},
        SLeftInCase{"SilentMidTransfer", [](CFakeLogger& l, CRecordingSurface&) { l.answerFrame = AcceptFirst; },
                    "", ECommandOutcome::NotResponding, ELeftIn::Unknown},
        SLeftInCase{"FramesRefused",
                    [](CFakeLogger& l, CRecordingSurface&) {
                        l.answerFrame = [](int, const QByteArray&) { return std::optional<uint8_t>(0x13); };
                    },
                    "", ECommandOutcome::Rejected, ELeftIn::PartialImage},
        SLeftInCase{"StoppedBetweenFrames", [](CFakeLogger&, CRecordingSurface&) {},
                    "Downloading new firmware...", ECommandOutcome::StoppedInBootloader,
                    ELeftIn::PartialImage},
        SLeftInCase{"Updated", [](CFakeLogger&, CRecordingSurface&) {}, "", ECommandOutcome::Updated,
                    ELeftIn::NewFirmware}),
    [](const ::testing::TestParamInfo<SLeftInCase>& info) { return std::string(info.param.name); });

// ----- The unit -----

TEST_F(EngineTest, KeepsTheIdentityLineAsSentMadePrintableAndTheBootloaderVersion)
{
    surface.portInEdit = 3;
    // Mixed case as sent, a bell, an escape sequence and a tab in it.
    logger.identity = "Logger VK3400 sn\a 77\x1b[2J\tVer 4.00";
    logger.bootReply = "BOOTLOADER V2.01";
    logger.firmwareReply = "F,4.00";
    engine.OnDetect();

    const SEngineSnapshot end = engine.Snapshot();
    EXPECT_EQ(end.outcome, ECommandOutcome::VersionRead);
    EXPECT_EQ(end.identity, QStringLiteral("Logger VK3400 sn 77[2J Ver 4.00"));
    EXPECT_FLOAT_EQ(end.bootloaderVersion, 2.01f);
}

TEST_F(EngineTest, KeepsALongIdentityLineCutToItsBound)
{
    surface.portInEdit = 3;
    logger.identity = "LOGGER VK3400 " + QByteArray(100, 'x');
    engine.OnDetect();

    const QString identity = engine.Snapshot().identity;
    EXPECT_EQ(identity.size(), kLongestIdentityChars);
    EXPECT_TRUE(identity.startsWith(QStringLiteral("LOGGER VK3400 xxx")));
}

} // namespace
