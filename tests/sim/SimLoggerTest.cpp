/*
 * Drives CSimLogger, the simulated logger, through its serial dialogues on a virtual millisecond
 * clock and checks each answer byte for byte, along with the counts in its summary. CLine plays
 * the updater. Each Send or SendSlowly hands bytes to Receive stamped with the current time, then
 * advances the clock and collects with TakeDue whatever answers fell due by then, so a test
 * decides exactly how long an answer has to appear. Each case builds a fresh CLine from Config, so
 * no state passes between cases. Bootloader tests first go through EnterBootloader or start there
 * by configuration, then send the three frames of kImage in order.
 */
#include "sim/SimLogger.h"
#include "sim/StageFault.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Three frames whose bodies hold a CR, an LF and a 'B', so that frame bytes taken for text
// would show.
const QByteArray kFrame1 = QByteArray::fromHex("0003AABBCC");
const QByteArray kFrame2 = QByteArray::fromHex("00010D");
const QByteArray kFrame3 = QByteArray::fromHex("00040A42110D");
const QByteArray kImage = kFrame1 + kFrame2 + kFrame3;
// Each frame is answered by exactly one of these single bytes.
const QByteArray kAccept(1, '\x11');
const QByteArray kReject(1, '\x15');

// The defaults are model code 7 on firmware 4.00 with 4.03 offered in kImage, so a full upload
// shows as the F answer changing from "F,4.00" to "F,4.03".
SSimConfig Config(int code = 7, float version = 4.0f)
{
    SSimConfig config;
    config.modelCode = code;
    config.firmwareVersion = version;
    config.newFirmwareVersion = 4.03f;
    config.image = kImage;
    return config;
}

// The updater's side of the line on a virtual clock: write, wait, take what came back.
class CLine {
public:
    explicit CLine(SSimConfig config) : logger(std::move(config)) {}

    QByteArray Send(const QByteArray& bytes, uint64_t thenWaitMs)
    {
        // Receive takes its arrival time from the caller, so the bytes land at the current virtual
        // time, and the wait that follows decides how much of the answer is collected.
        logger.Receive(bytes, now);
        return Wait(thenWaitMs);
    }
    // One byte per write with a pause before each, as the updater sends some commands.
    QByteArray SendSlowly(const QByteArray& bytes, uint64_t gapMs)
    {
        QByteArray answer;
        // The wait comes before each byte, so a pause also precedes the first one, and answers
        // falling due in any gap are kept: for "BOOT 1\r" with 50 ms gaps the CR arrives at 1000 +
        // 7 × 50 = 1350 ms.
        for (char c : bytes) {
            answer += Wait(gapMs);
            logger.Receive(QByteArray(1, c), now);
        }
        return answer;
    }
    QByteArray Wait(uint64_t ms)
    {
        // Only TakeDue releases bytes; answers due after the new time stay queued for a later
        // Wait.
        now += ms;
        return logger.TakeDue(now);
    }
    // Detection's wake-up and identity request; returns the probe answer and the identity.
    std::pair<QByteArray, QByteArray> Identify()
    {
        // Every model in the table answers the wake-up with nothing, except the RS232 unit, which
        // repeats its identity for each empty line.
        QByteArray wakeUp = Send("\r\n", 100);
        wakeUp += Send("\r\n", 100);
        EXPECT_EQ(wakeUp, expectedWakeUp);
        const QByteArray probe = Send("\r", 100);
        QByteArray identity = Send("#", 100);
        identity += Send("# 20", 500);
        identity += Send("\r", 100);
        return {probe, identity};
    }
    // Switches from the application into the bootloader and waits for its ready byte.
    QByteArray EnterBootloader()
    {
        // The 2000 ms wait covers the restart: the ready byte falls due 900 ms after the CR of
        // "BOOT 1", and here that CR arrives at 1350 ms.
        QByteArray answer = SendSlowly("BOOT 1\r\n", 50);
        return answer + Wait(2000);
    }

    CSimLogger logger;
    uint64_t now = 1000;
    QByteArray expectedWakeUp;
};

struct SIdentityCase {
    int code;
    float version;
    const char* wakeUp;    // answer to the two "\r\n"
    const char* probe;     // answer to the lone CR
    const char* identity;  // answer to "#", "# 20", CR
};

class SimIdentityTest : public testing::TestWithParam<SIdentityCase> {};

TEST_P(SimIdentityTest, AnswersTheDetectionDialogue)
{
    const SIdentityCase& c = GetParam();
    CLine line(Config(c.code, c.version));
    line.expectedWakeUp = c.wakeUp;
    const auto [probe, identity] = line.Identify();
    EXPECT_EQ(probe, QByteArray(c.probe));
    EXPECT_EQ(identity, QByteArray(c.identity));
}

// Versions print with two decimals, so 4.0f shows as "4.00" and 3.2f as "3.20"; model 25 adds a
// hardware line and a channel line after its identity.
INSTANTIATE_TEST_SUITE_P(
    Models, SimIdentityTest,
    testing::Values(
        SIdentityCase{7, 4.0f, "", "LOGGER VK3400 READY\r\n", "LOGGER VK3400 SN 10234 VER 4.00\r\n"},
        SIdentityCase{13, 3.04f, "", "GRDX GRAPHING LOGGER READY\r\n",
                      "GRDX GRAPHING LOGGER SN 10234 VER 3.04\r\n"},
        SIdentityCase{19, 4.0f, "", "TILT LOGGER VKT300B READY\r\n",
                      "TILT LOGGER VKT300B SN 10234 VER 4.00\r\n"},
        // The RS232 unit answers every empty line with its identity, and names no version.
        SIdentityCase{8, 1.5f, "VW VK3100 SN 10234\r\nVW VK3100 SN 10234\r\n",
                      "VW VK3100 SN 10234\r\n", "VW VK3100 SN 10234\r\n"},
        SIdentityCase{25, 3.2f, "", "LOGGER VK3550B READY\r\n",
                      "LOGGER VK3550B SN 10234 VER 3.20\r\nHARDWARE REV C\r\nCHANNELS 16\r\n"}),
    [](const testing::TestParamInfo<SIdentityCase>& info) {
        // Parameter names must be unique, and the distinct model codes make them so: Code7,
        // Code13, Code19, Code8, Code25.
        return "Code" + std::to_string(info.param.code);
    });

TEST(SimLoggerTest, LoneCrIsAnsweredOnlyOnceNoLineFeedFollowed)
{
    CLine line(Config());
    // With no LF after it within 39 ms, the CR is still pending. NextEventMs puts its answer at
    // 1040, 40 ms after the CR arrived at 1000, and once that answer is taken no event remains.
    EXPECT_EQ(line.Send("\r", 39), QByteArray());
    EXPECT_EQ(line.logger.NextEventMs(), std::optional<uint64_t>(1040));
    EXPECT_EQ(line.Wait(1), QByteArray("LOGGER VK3400 READY\r\n"));
    EXPECT_EQ(line.logger.NextEventMs(), std::nullopt);
}

TEST(SimLoggerTest, RegisterQueryTellsTheTwoVariantsApart)
{
    // Models 15 and 25 answer register 26 with different values. The command is typed one byte
    // every 10 ms, and only the CR sent after a 100 ms pause brings the answer.
    for (const auto& [code, answer] : {std::pair{15, "26 = 03\r\n"}, std::pair{25, "26 = 02\r\n"}}) {
        CLine line(Config(code));
        line.SendSlowly("RE 26", 10);
        line.Wait(100);
        EXPECT_EQ(line.Send("\r", 1000), QByteArray(answer)) << code;
    }
}

TEST(SimLoggerTest, ApplicationCommands)
{
    struct SCase {
        bool hasBootloader;
        const char* command;
        const char* answer;
    };
    const SCase cases[] = {
        {true, "F\r\n", "F,4.00\r\n"},
        {true, "BOOT\r\n", "BOOTLOADER: 1.05\r\n"},
        {false, "BOOT\r\n", "NO BOOTLOADER\r\n"},
        {false, "BOOT 1\r\n", "NO BOOTLOADER\r\n"},
        {true, "XYZ\r\n", "?\r\n"},
    };
    // Each case gets a fresh line, so an earlier BOOT cannot leave the logger in the bootloader
    // for the next case.
    for (const SCase& c : cases) {
        SSimConfig config = Config();
        config.hasBootloader = c.hasBootloader;
        CLine line(config);
        EXPECT_EQ(line.Send(c.command, 100), QByteArray(c.answer)) << c.command;
    }
}

TEST(SimLoggerTest, BootOneRestartsIntoTheBootloaderAndEndsWithTheReadyByte)
{
    CLine line(Config());
    const QByteArray answer = line.EnterBootloader();
    ASSERT_FALSE(answer.isEmpty());
    // The ready byte must be the last byte and the only 'B' of all the chatter, and the restart
    // message opens the answer.
    EXPECT_EQ(answer.indexOf('B'), answer.size() - 1) << answer.constData();
    EXPECT_TRUE(answer.startsWith("\r\nrestarting...\r\n"));
    EXPECT_TRUE(line.logger.Summary().inBootloader);
    // The CR of "BOOT 1" came at 1350 ms; the ready byte 900 ms after it.
    CLine timed(Config());
    timed.SendSlowly("BOOT 1\r", 50);
    // Wait(899) takes the clock to 2249 ms, one short of 1350 + 900.
    EXPECT_EQ(timed.Wait(899).count('B'), 0);
    EXPECT_EQ(timed.Wait(1).right(1), QByteArray("B"));
}

TEST(SimLoggerTest, BootloaderAnswersItsIdentityAndTheHandshake)
{
    SSimConfig config = Config();
    config.startInBootloader = true;
    CLine line(config);
    // Started in the bootloader, a lone CR gets the bootloader's identity instead of the
    // application's READY line.
    EXPECT_EQ(line.Send("\r", 100), QByteArray("LOGGER VK3400 BOOTLOADER: 1.05\r\n"));
    // The handshake byte comes back 40 ms after it arrives, the same delay as the answer to a lone
    // CR in the application.
    EXPECT_EQ(line.Send("B", 39), QByteArray());
    EXPECT_EQ(line.Wait(1), QByteArray("B"));
    EXPECT_EQ(line.Send(kFrame1, 10), kAccept);
}

TEST(SimLoggerTest, WholeImageFrameByFrameRunsTheNewFirmware)
{
    CLine line(Config());
    line.EnterBootloader();
    for (const QByteArray& frame : {kFrame1, kFrame2, kFrame3})
        EXPECT_EQ(line.Send(frame, 10), kAccept);
    // framesMatching counts the frames that agreed with the expected image, three here.
    SSimSummary summary = line.logger.Summary();
    EXPECT_TRUE(summary.imageComplete);
    EXPECT_EQ(summary.framesMatching, 3);
    EXPECT_EQ(summary.framesMismatched, 0);
    // The 300 ms wait lets the bootloader hand over to the application, which then reports the new
    // version from the configuration.
    line.Wait(300);
    EXPECT_EQ(line.Send("F\r\n", 100), QByteArray("F,4.03\r\n"));
    summary = line.logger.Summary();
    EXPECT_FALSE(summary.inBootloader);
    EXPECT_FLOAT_EQ(summary.firmwareVersion, 4.03f);
}

struct SRestartCase {
    const char* name;
    const char* fault;        // at the restart; empty: none
    bool startInBootloader;
    const char* probe;        // answer to a lone CR once the new firmware is due
    const char* version;      // answer to "F"
    bool inBootloader;        // afterwards
    float firmware;           // afterwards
    bool unplugged;
};

class SimRestart : public testing::TestWithParam<SRestartCase> {};

TEST_P(SimRestart, HandsOverAfterTheWholeImageAsTheFaultSays)
{
    const SRestartCase& c = GetParam();
    SSimConfig config = Config();
    config.startInBootloader = c.startInBootloader;
    // An empty fault string means no fault. Otherwise the name must parse, or the case fails
    // before the line is built.
    if (*c.fault != '\0') {
        const auto fault = StageFaultByName(QString::fromLatin1(c.fault));
        ASSERT_TRUE(fault.has_value()) << c.fault;
        config.faults.push_back(*fault);
    }
    CLine line(config);
    if (c.startInBootloader) {
        // A line that starts in the bootloader needs only the 40 ms handshake; otherwise the
        // logger is restarted from the application.
        line.Send("B", 40);
    } else {
        line.EnterBootloader();
    }
    for (const QByteArray& frame : {kFrame1, kFrame2, kFrame3})
        EXPECT_EQ(line.Send(frame, 10), kAccept);
    // The bootloader still listens for a closing frame: nothing answers before it hands over.
    EXPECT_EQ(line.Wait(289), QByteArray());
    line.Wait(1);
    EXPECT_EQ(line.Send("\r", 100), QByteArray(c.probe));
    EXPECT_EQ(line.Send("F\r\n", 100), QByteArray(c.version));
    // When the logger ends up in the bootloader, the table expects a firmware version of 0.0.
    const SSimSummary summary = line.logger.Summary();
    EXPECT_TRUE(summary.imageComplete);
    EXPECT_EQ(summary.inBootloader, c.inBootloader);
    EXPECT_FLOAT_EQ(summary.firmwareVersion, c.firmware);
    EXPECT_EQ(line.logger.UnplugRequested(), c.unplugged);
}

// silence@restart leaves the line without any answer, and unplug@restart also raises
// UnplugRequested. reject@restart runs the old 4.00 application, or stays in the bootloader when
// the logger started there.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimRestart,
    testing::Values(
        SRestartCase{"NewFirmware", "", false, "LOGGER VK3400 READY\r\n", "F,4.03\r\n", false, 4.03f, false},
        SRestartCase{"DoesNotComeBack", "silence@restart", false, "", "", true, 0.0f, false},
        SRestartCase{"CableGone", "unplug@restart", false, "", "", true, 0.0f, true},
        SRestartCase{"OldFirmware", "reject@restart", false, "LOGGER VK3400 READY\r\n", "F,4.00\r\n",
                     false, 4.0f, false},
        // Without an application to fall back to, the bootloader answers again.
        SRestartCase{"BackInTheBootloader", "reject@restart", true,
                     "LOGGER VK3400 BOOTLOADER: 1.05\r\n", "?\r\n", true, 0.0f, false}),
    [](const testing::TestParamInfo<SRestartCase>& info) { return std::string(info.param.name); });

TEST(SimLoggerTest, Rs232UnitAcceptsTheTrailingFrameAfterTheImage)
{
    // Model 8 is the RS232 unit. It needs no lone CR, so BOOT 1 is sent whole and 3000 ms are
    // allowed for the restart.
    CLine line(Config(8, 1.5f));
    line.Send("\r\n", 500);
    line.Send("BOOT 1\r\n", 3000);
    for (const QByteArray& frame : {kFrame1, kFrame2, kFrame3})
        EXPECT_EQ(line.Send(frame, 12), kAccept);
    // Two zero bytes after the last frame count as a trailing frame and are accepted, and the unit
    // is then back in its application.
    EXPECT_EQ(line.Send(QByteArray(2, '\0'), 400), kAccept);
    const SSimSummary summary = line.logger.Summary();
    EXPECT_EQ(summary.trailingFrames, 1);
    EXPECT_TRUE(summary.imageComplete);
    EXPECT_FALSE(summary.inBootloader);
    EXPECT_EQ(line.Send("\r\n", 100), QByteArray("VW VK3100 SN 10234\r\n"));
}

TEST(SimLoggerTest, CorruptedFrameIsRejectedAndCountedAndTheRepeatIsTaken)
{
    CLine line(Config());
    line.EnterBootloader();
    EXPECT_EQ(line.Send(kFrame1, 10), kAccept);
    QByteArray corrupted = kFrame2;
    // Overwriting byte 2 of the copy makes the frame differ from the image.
    corrupted[2] = '\x0C';
    EXPECT_EQ(line.Send(corrupted, 10), kReject);
    EXPECT_EQ(line.Send(kFrame3, 10), kReject); // skipping a frame is caught as well
    // The repeat of the rejected frame is accepted, and the transfer goes on from there.
    EXPECT_EQ(line.Send(kFrame2, 10), kAccept);
    EXPECT_EQ(line.Send(kFrame3, 10), kAccept);
    const SSimSummary summary = line.logger.Summary();
    // Both the corrupted frame and the early kFrame3 count as mismatches; matching counts kFrame1,
    // kFrame2 and kFrame3 once each.
    EXPECT_EQ(summary.framesMismatched, 2);
    EXPECT_EQ(summary.framesMatching, 3);
    EXPECT_TRUE(summary.imageComplete);
}

TEST(SimLoggerTest, RepeatOfTheLastFrameIsAcceptedWithoutMovingOn)
{
    CLine line(Config());
    line.EnterBootloader();
    EXPECT_EQ(line.Send(kFrame1, 10), kAccept);
    // Sending the accepted frame again is accepted and counted as a repeat, not as a new match;
    // kFrame3 is never sent, so the image stays incomplete.
    EXPECT_EQ(line.Send(kFrame1, 10), kAccept);
    EXPECT_EQ(line.Send(kFrame2, 10), kAccept);
    const SSimSummary summary = line.logger.Summary();
    EXPECT_EQ(summary.framesRepeated, 1);
    EXPECT_EQ(summary.framesMatching, 2);
    EXPECT_FALSE(summary.imageComplete);
}

TEST(SimLoggerTest, RejectFirstAndSilentAfter)
{
    struct SCase {
        int rejectFirst;
        int silentAfter;
        int unplugAfter;
        QByteArray answers; // to kFrame1 sent three times, then kFrame2, kFrame3
    };
    // With two rejections, the third copy of kFrame1 is the first one accepted. Silence after one
    // frame leaves only the first acceptance. Unplugging after two frames leaves two acceptances
    // and raises UnplugRequested.
    const SCase cases[] = {
        {2, -1, -1, kReject + kReject + kAccept + kAccept + kAccept},
        {0, 1, -1, kAccept},
        {0, -1, 2, kAccept + kAccept},
    };
    for (const SCase& c : cases) {
        SSimConfig config = Config();
        // RejectFirstFrames returns an optional, so a count that yields no fault adds nothing.
        if (const auto reject = RejectFirstFrames(c.rejectFirst))
            config.faults.push_back(*reject);
        if (c.silentAfter >= 0)
            config.faults.push_back(SilentAfterFrames(c.silentAfter));
        if (c.unplugAfter >= 0)
            config.faults.push_back(UnplugAfterFrames(c.unplugAfter));
        CLine line(config);
        line.EnterBootloader();
        QByteArray answers;
        for (const QByteArray& frame : {kFrame1, kFrame1, kFrame1, kFrame2, kFrame3})
            answers += line.Send(frame, 10);
        // The closing CR, 100 ms after the last frame, adds no bytes in any of the three cases.
        answers += line.Send("\r", 100);
        EXPECT_EQ(answers.toHex(), c.answers.toHex()) << c.rejectFirst << c.silentAfter;
        EXPECT_EQ(line.logger.UnplugRequested(), c.unplugAfter >= 0);
    }
}

TEST(SimLoggerTest, GarbledStages)
{
    struct SCase {
        const char* answer; // as --garble-stage names it
        QByteArray before;  // what opens the stage
        QByteArray command;
        QByteArray garbled;
    };
    // A garbled answer replaces every character of the line with '~' and keeps the CR LF, so its
    // length matches the real answer: "LOGGER VK3400 SN 10234 VER 4.00" has 31 characters,
    // "F,4.00" has 6 and "BOOTLOADER: 1.05" has 16.
    const SCase cases[] = {
        {"identity", "", "## 20\r", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n"},
        {"version", "", "F\r\n", "~~~~~~\r\n"},
        {"boot", "F\r\n", "BOOT\r\n", "~~~~~~~~~~~~~~~~\r\n"},
    };
    for (const SCase& c : cases) {
        SSimConfig config = Config();
        config.faults = {*GarbledAnswer(QLatin1String(c.answer))};
        CLine line(config);
        // An empty `before` only advances the clock by 100 ms; for the boot stage an F command is
        // answered first.
        line.Send(c.before, 100);
        EXPECT_EQ(line.Send(c.command, 100), c.garbled) << c.command.constData();
    }

    SSimConfig config = Config();
    config.faults = {*GarbledAnswer(QStringLiteral("ready"))};
    CLine ready(config);
    // With the ready stage garbled, nothing EnterBootloader collects contains a 'B'.
    EXPECT_EQ(ready.EnterBootloader().count('B'), 0);

    config.faults = {*GarbledAnswer(QStringLiteral("ack"))};
    CLine ack(config);
    ack.EnterBootloader();
    // A garbled acknowledgement is a single byte that is neither kAccept nor kReject.
    EXPECT_EQ(ack.Send(kFrame1, 10), QByteArray(1, '\x13'));
}

TEST(SimLoggerTest, NoiseFollowsAnswersAndLongLinesOverrunAShortBuffer)
{
    SSimConfig config = Config();
    config.faults = {NoiseEverywhere()};
    CLine noisy(config);
    EXPECT_EQ(noisy.Send("F\r\n", 4), QByteArray("F,4.00\r\n"));
    // The answer is complete 4 ms after the command, and the noise follows one millisecond later.
    EXPECT_EQ(noisy.Wait(1), QByteArray("~^*"));

    config = Config();
    config.faults = {LongLinesEverywhere()};
    CLine longLine(config);
    const QByteArray answer = longLine.Send("F\r\n", 100);
    // With long lines, the answer is padded with dots to 300 characters before its CR LF, 302
    // bytes in all.
    EXPECT_EQ(answer.size(), 302);
    EXPECT_TRUE(answer.startsWith("F,4.00..."));
    EXPECT_TRUE(answer.endsWith(".\r\n"));
}

TEST(SimLoggerTest, PacingHoldsAnswersToTheLineRate)
{
    SSimConfig config = Config();
    config.paceBaud = 10000; // one byte per millisecond
    config.startInBootloader = true;
    CLine line(config);
    // The handshake comes first, so the frame below reaches the bootloader's frame handling.
    line.Send("B", 100);
    // A five-byte frame has arrived after 5 ms; its answer takes one more.
    line.logger.Receive(kFrame1, line.now);
    EXPECT_EQ(line.Wait(5), QByteArray());
    EXPECT_EQ(line.Wait(1), kAccept);

    // "F\r\n": the CR has arrived after 2 ms, then the eight answer bytes follow one by one.
    SSimConfig appConfig = Config();
    appConfig.paceBaud = 10000;
    CLine app(appConfig);
    // By 9 ms seven of the eight bytes are out; the LF leaves at 10 ms.
    EXPECT_EQ(app.Send("F\r\n", 9), QByteArray("F,4.00\r"));
    EXPECT_EQ(app.Wait(1), QByteArray("\n"));
}

TEST(SimLoggerTest, StalledFrameIsDroppedAndTheBootloaderAnswersAgain)
{
    SSimConfig config = Config();
    config.startInBootloader = true;
    CLine line(config);
    line.Send("B", 100);
    EXPECT_EQ(line.Send("\r\n", 100), QByteArray()); // taken as a frame header
    // After 400 more ms the unfinished frame is dropped, so the next CR is read as a command
    // again.
    line.Wait(400);
    EXPECT_EQ(line.Send("\r", 100), QByteArray("LOGGER VK3400 BOOTLOADER: 1.05\r\n"));
    // The dropped header never counts as a received frame.
    EXPECT_EQ(line.logger.Summary().framesReceived, 0);
}

TEST(SimLoggerTest, ReportNamesEveryCount)
{
    SSimSummary summary;
    summary.linesReceived = 4;
    summary.framesReceived = 5;
    summary.framesMatching = 3;
    summary.framesMismatched = 2;
    summary.imageComplete = true;
    summary.firmwareVersion = 4.03f;
    // Every count appears, zero or not, as one key=value per line in a fixed order. inBootloader,
    // left false, gives mode=application, and the version prints with two decimals.
    EXPECT_EQ(FormatSimReport(summary, QStringLiteral("GRDX G")),
              QByteArray("model=GRDX G\nlines_received=4\nframes_received=5\nframes_matching=3\n"
                         "frames_mismatched=2\nframes_rejected=0\nframes_repeated=0\n"
                         "trailing_frames=0\nimage_complete=yes\nmode=application\n"
                         "firmware=4.03\n"));
}

} // namespace
