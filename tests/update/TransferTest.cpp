/*
 * Runs the update engine through its timer-driven firmware transfer on a virtual clock and checks
 * what the logger received, when, and what the surface showed. Each test arms a transfer through
 * the fixture, scripts how the fake logger answers each frame it receives, then pumps the engine's
 * transfer timer until it is idle. USB transfers cut each frame into 64-byte writes; RS232
 * transfers send each frame in one write and add a two-byte empty frame after the image. The cases
 * cover acceptance, retries after rejection, silence, an unplugged port, a stop request and
 * buttons pressed while armed, and each checks that the port is closed at the end.
 */
#include "EngineFixture.h"

#include "update/TransferPump.h"

#include <algorithm>
#include <cstring>

using ::testing::ElementsAre;

namespace {

// A transfer still armed after this many ticks hangs.
constexpr int kTickLimit = 100000;

// Sizes of the writes that carried each frame, one text per frame: "64,64,...,20".
std::vector<std::string> WriteSizesPerFrame(const CScriptedLogger& line, uint32_t from)
{
    // Writes made at the same clock tick are taken as one frame, so a change of timestamp closes
    // the current text and starts the next; writes before `from` are skipped.
    std::vector<std::string> frames;
    std::string current;
    uint32_t at = 0;
    for (const CScriptedLogger::SWrite& write : line.writes) {
        if (write.at < from)
            continue;
        // The empty check keeps the first write from pushing an empty text, since `at` starts at 0
        // and cannot match a real first timestamp.
        if (!current.empty() && write.at != at) {
            frames.push_back(current);
            current.clear();
        }
        at = write.at;
        if (!current.empty())
            current += ',';
        current += std::to_string(write.bytes.size());
    }
    if (!current.empty())
        frames.push_back(current);
    return frames;
}

TEST_F(EngineTest, UsbTransferSendsEachFrameIn64BytePiecesAndReportsSuccess)
{
    // Frames of 532, 128 and 20 bytes split into 8×64+20, 2×64 and 20, which gives the three
    // expected size texts; progress is 532/680 → 78 and 660/680 → 97 before it is reset to 0.
    const QByteArray image = MakeImage({532, 128, 20});
    ArmUsbTransfer(image);
    const uint32_t armedAt = clock.GetTickCount();
    int stateWhileBoxOpen = -1;
    bool portOpenWhileBoxOpen = false;
    // Runs while the success box is open: the transfer must already be idle, yet the port still
    // open, so the box is shown before the port closes.
    surface.onInformation = [&] {
        stateWhileBoxOpen = engine.Snapshot().transferState;
        portOpenWhileBoxOpen = engine.Snapshot().portObject;
        engine.TransferTick(); // a tick dispatched inside the box must not send anything
    };
    // Clearing the recorded calls makes the progress and information checks cover only what
    // happens after arming.
    surface.calls.clear();
    RunTransfer();

    EXPECT_THAT(WriteSizesPerFrame(line, armedAt),
                ElementsAre("64,64,64,64,64,64,64,64,20", "64,64", "20"));
    QByteArray received;
    for (const QByteArray& frame : logger.frames)
        received += frame;
    EXPECT_EQ(received, image);
    // Ticks every 10 ms; each drains for 2 ms before its frame.
    EXPECT_EQ(logger.frameTimes, (std::vector<uint32_t>{armedAt + 12, armedAt + 24, armedAt + 36}));
    EXPECT_EQ(surface.ProgressValues(), (std::vector<int>{0, 78, 97, 0}));
    EXPECT_EQ(surface.informations, QStringList{QStringLiteral("Logger firmware updated to version 4.04")});
    EXPECT_EQ(stateWhileBoxOpen, kTransferIdle);
    EXPECT_TRUE(portOpenWhileBoxOpen);
    EXPECT_EQ(surface.statusText, QStringLiteral("Logger firmware updated to version 4.04"));
    EXPECT_EQ(surface.statusBack, kLightGreen);
    EXPECT_EQ(engine.Snapshot().framesAcked, 3);
    EXPECT_EQ(engine.Snapshot().framesSent, 3);
    EXPECT_EQ(engine.Snapshot().imagePos, image.size());
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

struct SRejectionCase {
    int rejections; // of the second frame, in a row
    bool succeeds;
    const char* status;
};

class UsbRejections : public EngineTest, public ::testing::WithParamInterface<SRejectionCase> {};

TEST_P(UsbRejections, OnlyTheHundredthInARowFails)
{
    const QByteArray image = MakeImage({532, 128, 20});
    ArmUsbTransfer(image);
    const int rejections = GetParam().rejections;
    // `index` counts every frame sent, retries included, so sends 1 to `rejections` all carry the
    // second frame and get 0x13; 0x11 answers the rest.
    logger.answerFrame = [rejections](int index, const QByteArray&) -> std::optional<uint8_t> {
        return index >= 1 && index <= rejections ? 0x13 : 0x11;
    };
    RunTransfer();

    // With 99 rejections the hundredth send is accepted, giving 100 sends; with 100 rejections the
    // engine gives up after the hundredth, so the count is capped at 100 in both.
    const int secondFrameSends = static_cast<int>(std::count(logger.frames.begin(), logger.frames.end(),
                                                             image.mid(532, 128)));
    EXPECT_EQ(secondFrameSends, std::min(rejections + 1, 100));
    EXPECT_EQ(surface.statusText, QString::fromLatin1(GetParam().status));
    EXPECT_EQ(surface.statusBack, GetParam().succeeds ? kLightGreen : kLightRed);
    EXPECT_EQ(surface.informations.size(), GetParam().succeeds ? 1 : 0);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_EQ(engine.Snapshot().transferState, kTransferIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbRejections,
    ::testing::Values(
        SRejectionCase{1, true, "Logger firmware updated to version 4.04"},
        SRejectionCase{99, true, "Logger firmware updated to version 4.04"},
        SRejectionCase{100, false, "Firmware update failed.\r\nData send = 532. Frames sent = 1"}));

TEST_F(EngineTest, UsbLoggerFallingSilentAfterTenFramesFailsAfterEightSeconds)
{
    // Twenty 532-byte frames: the first ten are accepted, and the eleventh gets no answer. The
    // failure text carries 10 × 532 = 5320 bytes and 10 frames, and it appears 8000 ms after that
    // last frame.
    ArmUsbTransfer(MakeImage(std::vector<int>(20, 532)));
    logger.answerFrame = [](int index, const QByteArray&) -> std::optional<uint8_t> {
        if (index < 10)
            return 0x11;
        return std::nullopt;
    };
    RunTransfer();

    ASSERT_EQ(logger.frameTimes.size(), 11u);
    const uint32_t lastFrameAt = logger.frameTimes.back();
    const CRecordingSurface::SCall failure = surface.StatusTexts().back();
    EXPECT_EQ(failure.text, QStringLiteral("Firmware update failed 5320 10 5320.\r\nLogger is not responding."));
    EXPECT_EQ(failure.at, lastFrameAt + 8000);
    EXPECT_EQ(surface.statusBack, kLightRed);
    EXPECT_TRUE(surface.informations.isEmpty());
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

struct SVanishCase {
    bool usb;
    const char* status;
};

class VanishedPort : public EngineTest, public ::testing::WithParamInterface<SVanishCase> {};

TEST_P(VanishedPort, EndsTheTransferAtOnce)
{
    const QByteArray image = MakeImage({532, 532, 532, 532, 532});
    if (GetParam().usb)
        ArmUsbTransfer(image);
    else
        ArmRs232Transfer(image);
    // Frames 0 to 2 are accepted; while the fourth is sent the line reports the device gone, so
    // for USB the failure text reads 3 × 532 = 1596 bytes and 3 frames.
    logger.answerFrame = [this](int index, const QByteArray&) -> std::optional<uint8_t> {
        if (index < 3)
            return 0x11;
        line.vanished = true; // unplugged while the fourth frame goes out
        return std::nullopt;
    };
    RunTransfer();

    const CRecordingSurface::SCall failure = surface.StatusTexts().back();
    EXPECT_EQ(failure.text, QString::fromLatin1(GetParam().status));
    // The failure is shown at the tick the fourth frame went out, without waiting for any timeout.
    EXPECT_EQ(failure.at, logger.frameTimes.back());
    EXPECT_EQ(engine.Snapshot().transferState, kTransferIdle);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VanishedPort,
    ::testing::Values(
        SVanishCase{true, "Firmware update failed 1596 3 1596.\r\nLogger is not responding."},
        SVanishCase{false, "Firmware update failed.\r\nVK3100 is not responding."}));

struct SClosingFrameCase {
    const char* name;
    std::optional<uint8_t> answer; // to the frame past the image
    uint32_t endsAfterMs;          // after that frame was received
};

class Rs232ClosingFrame : public EngineTest, public ::testing::WithParamInterface<SClosingFrameCase> {};

TEST_P(Rs232ClosingFrame, FollowsTheImageAsAnEmptyFrame)
{
    // A longer image loaded before leaves its bytes in the buffer.
    leftoverByte = 0x05;
    const QByteArray image = MakeImage({532, 300, 40});
    // The closing frame must still be two zero bytes and not leftover 0x05 bytes from the buffer;
    // progress runs 532/872 → 61 and 832/872 → 95, then 100 after the closing frame.
    ArmRs232Transfer(image);
    const std::optional<uint8_t> closingAnswer = GetParam().answer;
    logger.answerFrame = [closingAnswer](int index, const QByteArray&) -> std::optional<uint8_t> {
        return index < 3 ? std::optional<uint8_t>(0x11) : closingAnswer;
    };
    const uint32_t armedAt = clock.GetTickCount();
    RunTransfer();

    ASSERT_EQ(logger.frames.size(), 4u);
    EXPECT_EQ(logger.frames[0] + logger.frames[1] + logger.frames[2], image);
    EXPECT_EQ(logger.frames[3], QByteArray(2, '\0'));
    // One write per frame.
    EXPECT_EQ(WriteSizesPerFrame(line, armedAt), (std::vector<std::string>{"532", "300", "40", "2"}));
    EXPECT_EQ(surface.ProgressValues(), (std::vector<int>{0, 0, 61, 95, 100, 0}));
    const CRecordingSurface::SCall success = surface.StatusTexts().back();
    EXPECT_EQ(success.text, QStringLiteral("Logger firmware updated to version 1.73"));
    // When the closing frame gets no answer the transfer still ends in success, only 4000 ms
    // later; its two bytes count as sent only when it is accepted.
    EXPECT_EQ(success.at, logger.frameTimes.back() + GetParam().endsAfterMs);
    EXPECT_EQ(engine.Snapshot().bytesSent, image.size() + (closingAnswer ? 2 : 0));
    EXPECT_FALSE(engine.Snapshot().portObject);
}

INSTANTIATE_TEST_SUITE_P(Answers, Rs232ClosingFrame,
                         ::testing::Values(SClosingFrameCase{"Accepted", 0x11, 0},
                                           SClosingFrameCase{"Silence", std::nullopt, 4000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SRs232RejectionCase {
    const char* name;
    int rejectedFrame; // index of the frame rejected four times in a row
    const char* status;
    COLORREF back;
};

class Rs232FourthRejection : public EngineTest,
                             public ::testing::WithParamInterface<SRs232RejectionCase> {};

TEST_P(Rs232FourthRejection, EndsTheTransfer)
{
    ArmRs232Transfer(MakeImage({532, 300, 40}));
    const int rejected = GetParam().rejectedFrame;
    // Every send from index `rejected` on gets 0x13, so the frames seen are the `rejected`
    // accepted ones plus four sends of the same rejected frame, and the first and fourth of those
    // four match.
    logger.answerFrame = [rejected](int index, const QByteArray&) -> std::optional<uint8_t> {
        return index < rejected ? 0x11 : 0x13;
    };
    RunTransfer();

    ASSERT_EQ(logger.frames.size(), size_t(rejected + 4)); // the rejected frame four times
    EXPECT_EQ(logger.frames[rejected], logger.frames[rejected + 3]);
    EXPECT_EQ(surface.statusText, QString::fromLatin1(GetParam().status));
    EXPECT_EQ(surface.statusBack, GetParam().back);
    EXPECT_EQ(surface.informations.size(), GetParam().back == kLightGreen ? 1 : 0);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Rs232FourthRejection,
    ::testing::Values(
        // The closing frame past the image: the logger has all of it.
        SRs232RejectionCase{"ClosingFrame", 3, "Logger firmware updated to version 1.73", kLightGreen},
        // A frame of the image itself: reporting success here would leave a broken logger.
        SRs232RejectionCase{"ImageFrame", 1,
                            "Firmware update failed.\r\nVK3100 rejected the firmware data.", kLightRed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, Rs232EntryWakesTheVk3100TwiceAndSwitchesWithoutPauses)
{
    ArmRs232Transfer(MakeImage({20}));
    // Outdated verdict at 8506; one second later the two wake-up exchanges of 500 ms each,
    // another second, then "BOOT 1\r\n" in one go and two seconds for the bootloader.
    EXPECT_THAT(BurstsFrom(9506), ElementsAre("9508:\\r\\n", "10008:\\r\\n", "11510:BOOT 1\\r\\n"));
    EXPECT_THAT(StatusesFrom(9506),
                ElementsAre("9508:Communicating with VW VK3100", "10510:Entering bootloader...",
                            "11510:Initializing bootloader...", "13510:Downloading new firmware..."));
    EXPECT_EQ(clock.GetTickCount(), 13610u); // no settling pause after arming
}

struct SRs232EntryCase {
    const char* secondReply; // nullptr: silent on the second exchange
    const char* status;
};

class Rs232EntryRefusal : public EngineTest, public ::testing::WithParamInterface<SRs232EntryCase> {};

TEST_P(Rs232EntryRefusal, JudgesOnlyTheSecondWakeUpReply)
{
    bool afterVersionQuery = false;
    int emptyLines = 0;
    const char* second = GetParam().secondReply;
    // Once the "F" version query has been seen, the second empty line the engine sends swaps the
    // identity reply. The first wake-up is answered with a proper VK3100 identity, and the second
    // gets the case's reply or silence.
    logger.onLineSeen = [&](const QByteArray& seen) {
        if (seen == "F")
            afterVersionQuery = true;
        else if (afterVersionQuery && seen.isEmpty() && ++emptyLines == 2)
            logger.identity = second ? QByteArray(second) : QByteArray();
    };
    // Port 1 in the edit field and a VK3100 identity send this Download down the RS232 path, where
    // only the second wake-up reply decides whether "BOOT 1" is sent.
    surface.portInEdit = 1;
    logger.identity = "VW VK3100 V1.73";
    logger.firmwareReply = "F,1.50";
    LoadImageFrom(MakeImage({20}));
    engine.OnDownload();

    EXPECT_EQ(surface.statusText, QString::fromLatin1(GetParam().status));
    EXPECT_EQ(surface.statusBack, kLightRed);
    EXPECT_FALSE(line.AllWritten().contains("BOOT 1"));
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rs232EntryRefusal,
    ::testing::Values(
        SRs232EntryCase{nullptr, "VW VK3100 did not respond. Make sure unit has good batteries."},
        SRs232EntryCase{"LOGGER VK3400", "Invalid target device.\r\nVW VK3100 can only be updated."},
        SRs232EntryCase{"LOGGER VK3100", "Invalid target device.\r\nVW VK3100 can only be updated."}));

TEST_F(EngineTest, BytesBetweenAnswersAreNotTakenForAnAnswer)
{
    const QByteArray image = MakeImage({532, 128, 20});
    ArmUsbTransfer(image);
    // Each clock step appends two 0x13 bytes after the answer has been read; the three frames are
    // sent once each and end in success, so bytes that arrive while no answer is awaited are never
    // taken as a rejection.
    PumpTransferOnOwnClock(engine, kTickLimit, [this](uint32_t ms) {
        clock.Advance(ms);
        line.Reply(QByteArray("\x13\x13")); // chatter after the last answer
    });
    EXPECT_EQ(logger.frames.size(), 3u);
    EXPECT_EQ(surface.statusText, QStringLiteral("Logger firmware updated to version 4.04"));
}

TEST_F(EngineTest, Rs232ImageFillingTheWholeBufferEndsWithoutReadingPastIt)
{
    // 985 × 532 = 524020 bytes, and the last frame takes the rest of kImageBufferBytes, so the
    // image fills the buffer exactly and leaves no room for the empty closing frame.
    std::vector<int> frames(985, 532);
    frames.push_back(kImageBufferBytes - 985 * 532);
    const QByteArray image = MakeImage(frames);
    ASSERT_EQ(image.size(), kImageBufferBytes);
    ArmRs232Transfer(image);
    RunTransfer();

    EXPECT_EQ(logger.frames.size(), frames.size()); // no room for a frame past the image
    EXPECT_EQ(engine.Snapshot().bytesSent, kImageBufferBytes);
    EXPECT_EQ(surface.statusText, QStringLiteral("Logger firmware updated to version 1.73"));
    EXPECT_FALSE(engine.Snapshot().portObject);
}

TEST_F(EngineTest, ButtonsPressedDuringATransferDoNothing)
{
    // While a transfer is armed, Detect and Download leave the writes, the armed state and the
    // open port as they were.
    ArmUsbTransfer(MakeImage({532, 532}));
    const size_t writesBefore = line.writes.size();
    engine.OnDetect();
    engine.OnDownload();
    EXPECT_EQ(line.writes.size(), writesBefore);
    EXPECT_EQ(engine.Snapshot().transferState, kTransferArmed);
    ASSERT_TRUE(engine.Snapshot().portObject);
    EXPECT_TRUE(line.open);
}

TEST_F(EngineTest, StopBetweenFramesClosesThePortAndSendsNoMore)
{
    ArmUsbTransfer(MakeImage({532, 532, 532}));
    // One pump step sends exactly one frame; StopTransfer and the tick that follows must close the
    // port without sending the second.
    PumpTransferOnOwnClock(engine, 1, [this](uint32_t ms) { clock.Advance(ms); });
    engine.StopTransfer();
    engine.TransferTick();

    EXPECT_EQ(logger.frames.size(), 1u);
    EXPECT_EQ(engine.Snapshot().transferState, kTransferIdle);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_FALSE(line.open);
}

} // namespace
