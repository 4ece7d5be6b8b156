/*
 * Drives OnDownload through EngineTest and checks the stages before a transfer is armed. These are
 * the version dialogue, refusal of images that do not fit their frames, the direct path for a
 * logger already in its bootloader, and the USB entry into the bootloader with its probe and
 * ready-byte wait. The expectations follow the clock values of writes and statuses, so changing
 * one pause shifts every expected number after it. A download that goes ahead ends with
 * transferState at kTransferArmed; most failures end idle, with the port object released and the
 * buttons enabled again.
 */
#include "EngineFixture.h"

#include <cstring>

using ::testing::ElementsAre;

namespace {

// Frames of 532, 128 and 20 bytes, each count including its two-byte length header, 680 bytes in
// all.
const QByteArray kSmallImage = MakeImage({532, 128, 20});

struct SDialogueCase {
    const char* reply;
    bool answer;
    const char* status;
    COLORREF back;
    const char* question; // nullptr: none is asked
    bool proceeds;
};

class VersionDialogue : public EngineTest, public ::testing::WithParamInterface<SDialogueCase> {};

TEST_P(VersionDialogue, AsksBeforeReloadOrDowngradeAndStopsOnNo)
{
    const SDialogueCase& c = GetParam();
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = c.reply;
    LoadImageFrom(kSmallImage);
    // One scripted answer, for the single question that may be asked.
    surface.answers = {c.answer};
    engine.OnDownload();

    // Detected at 1304, 7 s pause, a probe, then the version query; the verdict at 8506.
    EXPECT_THAT(StatusesFrom(1304).at(1), "8306:Communicating with the logger");
    EXPECT_EQ(StatusesFrom(8506).at(0), "8506:" + Escaped(QByteArray(c.status)));
    const std::vector<std::string> bursts = BurstsFrom(8306);
    EXPECT_THAT(std::vector<std::string>(bursts.begin(), bursts.begin() + 2),
                ElementsAre("8306:\\r", "8406:F\\r\\n"));
    // The question shown is the verdict text with the question text appended, asked at the
    // verdict's time, 8506.
    if (c.question) {
        ASSERT_EQ(surface.questions.size(), 1u);
        EXPECT_EQ(surface.questions[0], QString::fromLatin1(c.status) + QString::fromLatin1(c.question));
        EXPECT_EQ(surface.CallsOf(QStringLiteral("ask")).at(0).at, 8506u);
    } else {
        EXPECT_TRUE(surface.questions.isEmpty());
    }

    if (c.proceeds) {
        EXPECT_EQ(engine.Snapshot().transferState, kTransferArmed);
        EXPECT_EQ(surface.statusText, QStringLiteral("Downloading new firmware..."));
        EXPECT_FALSE(surface.downloadEnabled || surface.detectEnabled);
    } else {
        // When the download stops, nothing is written after the probe and the version query.
        EXPECT_EQ(bursts.size(), 2u);
        EXPECT_EQ(engine.Snapshot().transferState, kTransferIdle);
        EXPECT_EQ(surface.statusText, QString::fromLatin1(c.status));
        EXPECT_EQ(surface.statusBack, c.back);
        EXPECT_EQ(engine.Snapshot().outcome,
                  c.question ? ECommandOutcome::Declined : ECommandOutcome::NotResponding);
        EXPECT_FALSE(engine.Snapshot().portObject);
        EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
    }
}

const char* const kSame = "Current firmware 4.04 detected.\nUpgrade not required.";
const char* const kNewer = "Newer firmware 4.10 detected.\nDowngrade not recommended.";
const char* const kReload = "\nDo you want to reload the firmware?";
const char* const kDowngrade = "\nAre you sure you want to down grade to version 4.04?";

// Outdated firmware goes ahead without a question whatever the answer field holds. An unreadable
// reply stops without asking anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionDialogue,
    ::testing::Values(
        SDialogueCase{"F,4.04", true, kSame, kLightGreen, kReload, true},
        SDialogueCase{"F,4.04", false, kSame, kLightGreen, kReload, false},
        SDialogueCase{"F,4.10", true, kNewer, kLightRed, kDowngrade, true},
        SDialogueCase{"F,4.10", false, kNewer, kLightRed, kDowngrade, false},
        SDialogueCase{"F,1.50", false, "Outdated firmware 1.50 detected.Upgrading to version 4.04.",
                      kWhite, nullptr, true},
        SDialogueCase{"FIRMWARE F,1.73", true, "Firmware detection error", kLightRed, nullptr,
                      false}));

struct SLoadFailureCase {
    const char* friendly;
    const char* identity;
    QByteArray image; // empty: the carried image of the model
    int reportedSize;
};

class ImageRefused : public EngineTest, public ::testing::WithParamInterface<SLoadFailureCase> {};

TEST_P(ImageRefused, EndsInDarkRedLoadErrorWithNothingSent)
{
    const SLoadFailureCase& c = GetParam();
    UseUsbPort(200, QString::fromLatin1(c.friendly));
    logger.identity = c.identity;
    if (!c.image.isEmpty()) {
        const QByteArray image = c.image;
        const int size = c.reportedSize;
        // The loader copies the image but returns the reported size, so the size the engine sees
        // can differ from the bytes actually in the buffer.
        engine.SetImageLoader([image, size](int, int, uint8_t* buffer) {
            std::memcpy(buffer, image.constData(), static_cast<size_t>(image.size()));
            return size;
        });
    }
    engine.OnDownload();

    // After detection only "BOOT\r\n" at 1204 is written; once the image is refused, nothing more
    // reaches the logger.
    EXPECT_EQ(BurstsFrom(1204), std::vector<std::string>{"1204:BOOT\\r\\n"});
    EXPECT_THAT(StatusesFrom(1304), ElementsAre("1304:Device detected successfully",
                                                "8304:Firmware image load error."));
    EXPECT_EQ(surface.statusTextColour, kDarkRedText);
    EXPECT_EQ(surface.statusBack, kWhite);
    EXPECT_EQ(engine.Snapshot().outcome, ECommandOutcome::ImageError);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_EQ(engine.Snapshot().transferState, kTransferIdle);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

// MakeImage({532, 20}) is 552 bytes. Reporting 551 cuts the last frame short by one byte, while
// appending a zero and reporting 553 leaves one stray byte after the last frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRefused,
    ::testing::Values(
        // The VK3100 has no USB image.
        SLoadFailureCase{"VK3100 USB UART", "VW VK3100", {}, 0},
        // The last frame would run one byte past the image.
        SLoadFailureCase{"VK3400 USB UART", "LOGGER VK3400", MakeImage({532, 20}), 551},
        // The image ends one byte after its last frame.
        SLoadFailureCase{"VK3400 USB UART", "LOGGER VK3400", MakeImage({532, 20}) + '\0', 553}));

TEST_F(EngineTest, LoggerInItsBootloaderGetsOnlyTheReadyByteAndTheWholeCarriedImage)
{
    UseUsbPort(200, QStringLiteral("VK3400 USB UART"));
    logger.identity = "LOGGER VK3400 BOOTLOADER V2.01";
    logger.inBootloader = true;
    engine.OnDownload();

    // The ready byte 'B' at 9306 is the only thing sent after detection, since the logger is
    // already in its bootloader.
    EXPECT_THAT(Bursts(), ElementsAre("202:\\r\\n", "302:\\r\\n", "402:\\r", "502:#", "602:# 20",
                                      "1102:\\r", "9204:\\r", "9306:B"));
    EXPECT_THAT(StatusesFrom(1202),
                ElementsAre("1202:Device detected successfully", "8202:Uploading firmware version 4.03...",
                            "9204:Communicating with Logger", "9304:Entering bootloader...",
                            "9306:Downloading new firmware..."));
    EXPECT_TRUE(surface.questions.isEmpty());
    EXPECT_EQ(engine.Snapshot().transferState, kTransferArmed);
    EXPECT_EQ(engine.Snapshot().transferStart, 9406u);
    EXPECT_EQ(clock.GetTickCount(), 9406u); // no settling pause after the handshake

    RunTransfer();
    // The frames the logger received, joined in order, must equal the carried image byte for byte.
    const QByteArray carried = CarriedImageBytes(136);
    ASSERT_FALSE(carried.isEmpty());
    QByteArray received;
    for (const QByteArray& frame : logger.frames)
        received += frame;
    EXPECT_EQ(received, carried);
    EXPECT_EQ(engine.Snapshot().bytesSent, carried.size());
    EXPECT_EQ(engine.Snapshot().framesAcked, static_cast<int>(logger.frames.size()));
    EXPECT_EQ(surface.statusText, QStringLiteral("Logger firmware updated to version 4.03"));
    EXPECT_EQ(surface.statusBack, kLightGreen);
}

TEST_F(EngineTest, UsbEntrySwitchesTheLoggerAndWaitsForItsBootloader)
{
    // ArmUsbTransfer uses an outdated reply of 1.50, so no question interrupts the entry.
    ArmUsbTransfer(kSmallImage);

    // The outdated verdict at 8506, a second's pause, the probe, the bootloader check, then
    // "BOOT 1\r\n" with 50 ms before each byte.
    EXPECT_THAT(BurstsFrom(9506),
                ElementsAre("9508:\\r", "9610:BOOT\\r\\n", "9660:B", "9710:O", "9760:O", "9810:T",
                            "9860: ", "9910:1", "9960:\\r", "10010:\\n"));
    EXPECT_THAT(StatusesFrom(9506),
                ElementsAre("9508:Communicating with Logger", "9608:Entering bootloader...",
                            "10010:Initializing bootloader...", "12010:Downloading new firmware..."));
    // The transfer starts 100 ms after the "Downloading" status, and when OnDownload returns the
    // clock stands 500 ms past that start.
    EXPECT_EQ(engine.Snapshot().transferStart, 12110u);
    EXPECT_EQ(clock.GetTickCount(), 12610u);
    EXPECT_EQ(engine.Snapshot().imagePos, 0);
    EXPECT_EQ(engine.Snapshot().framesAcked, 0);
    EXPECT_EQ(surface.progress, 0);
}

TEST_F(EngineTest, UsbEntryStopsAtALoggerWithoutBootloader)
{
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = "F,1.50";
    // A boot reply without a bootloader stops the entry right after the probe and the BOOT line.
    logger.bootReply = "no bootloader found";
    LoadImageFrom(kSmallImage);
    engine.OnDownload();

    EXPECT_THAT(BurstsFrom(9506), ElementsAre("9508:\\r", "9610:BOOT\\r\\n"));
    EXPECT_EQ(surface.statusText, QStringLiteral("Logger has no bootloader installed.\nSend the "
                                                 "logger to Orvane Raduvavivov for firmware update."));
    EXPECT_EQ(surface.statusBack, kLightRed);
    EXPECT_EQ(engine.Snapshot().transferState, kTransferIdle);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

struct SProbeCase {
    const char* reply; // to the entry's probe
    bool passes;
};

class UsbEntryProbe : public EngineTest, public ::testing::WithParamInterface<SProbeCase> {};

TEST_P(UsbEntryProbe, NeedsFiveCharacters)
{
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = "F,1.50";
    const char* reply = GetParam().reply;
    // Once the "F" line has been seen, the identity is swapped, so the entry probe that follows
    // gets the parameter string as its reply.
    logger.onLineSeen = [&](const QByteArray& seen) {
        if (seen == "F")
            logger.identity = reply;
    };
    LoadImageFrom(kSmallImage);
    engine.OnDownload();

    EXPECT_EQ(engine.Snapshot().transferState, GetParam().passes ? kTransferArmed : kTransferIdle);
    if (!GetParam().passes) {
        // Two prompt but short answers to the probe, then nothing more.
        EXPECT_THAT(BurstsFrom(9506), ElementsAre("9508:\\r", "9708:\\r"));
        EXPECT_EQ(StatusesFrom(9506).back(),
                  "9908:Logger did not respond. Make sure unit is turned on");
        EXPECT_EQ(surface.statusBack, kLightRed);
        EXPECT_FALSE(engine.Snapshot().portObject);
    }
}

// "ABCDE" has five characters and passes; "ABCD" has four and fails.
INSTANTIATE_TEST_SUITE_P(Lengths, UsbEntryProbe,
                         ::testing::Values(SProbeCase{"ABCDE", true}, SProbeCase{"ABCD", false}));

struct SReadyCase {
    const char* name;
    std::vector<CFakeLogger::SReply> script; // after the "BOOT 1" line at 9960
    bool ready;
    uint32_t statusAt;
};

class ReadyWait : public EngineTest, public ::testing::WithParamInterface<SReadyCase> {};

TEST_P(ReadyWait, OnlyThreeSecondsOfSilenceEndIt)
{
    // The script's times count from the "BOOT 1" line at 9960.
    logger.startScript = GetParam().script;
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = "F,1.50";
    LoadImageFrom(kSmallImage);
    engine.OnDownload();

    // The wait starts at 12010 and polls every 52 ms (a 2 ms read and a 50 ms pause).
    const std::string text = GetParam().ready ? "Downloading new firmware..." : "Bootloader not responding.";
    EXPECT_EQ(StatusesFrom(12010).back(), std::to_string(GetParam().statusAt) + ":" + text);
    EXPECT_EQ(engine.Snapshot().transferState, GetParam().ready ? kTransferArmed : kTransferIdle);
    EXPECT_EQ(!engine.Snapshot().portObject, !GetParam().ready);
}

// The restart noise arrives at 9960 + 2150 = 12110, and the 'B' at 9960 + 5050 = 15010, 2900 ms
// later, which is still accepted. Reads end on the grid 12012 + 52k. With noise only, the first
// read end past 12110 + 3000 is 15132; with no answer at all, the first read end past 12010 + 3000
// is 15028.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadyWait,
    ::testing::Values(
        // Restart messages at 12110, 'B' 2.9 s after them.
        SReadyCase{"BAfter2900Silence", {{2150, "RESTART\r\n"}, {5050, "B"}}, true, 15026},
        SReadyCase{"SilenceAfterNoise", {{2150, "RESTART\r\n"}}, false, 15132},
        SReadyCase{"NeverAnswers", {}, false, 15028}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, EndlessNoiseWithoutReadyByteHitsTheOverallBound)
{
    logger.startScript.clear();
    // One noise byte every second from 12110 onward never lets three seconds of silence build up.
    for (uint32_t i = 0; i < 200; ++i)
        logger.startScript.push_back({2150 + i * 1000, "x"});
    UseUsbPort(200, QStringLiteral("VK3100B USB UART"));
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = "F,1.50";
    LoadImageFrom(kSmallImage);
    engine.OnDownload();

    const CRecordingSurface::SCall last = surface.StatusTexts().back();
    EXPECT_EQ(last.text, QStringLiteral("Bootloader not responding."));
    // The overall limit therefore ends the wait, within one 52 ms poll after 12010 +
    // kReadyWaitLimitMs.
    EXPECT_GE(last.at, 12010u + kReadyWaitLimitMs);
    EXPECT_LT(last.at, 12010u + kReadyWaitLimitMs + 52);
    EXPECT_FALSE(engine.Snapshot().portObject);
}

} // namespace
