/*
 * Tests ReadReply, SendText, DrainInput and CrProbe against a scripted logger whose virtual clock
 * moves only through reads, polls and scripted delays. Because of that, each test can state the
 * exact tick at which a call returns. Most cases are tables run as gtest parameters, and PrintTo
 * names each case in failure output.
 */
#include "LoggerLine.h"
#include "link/LineProtocol.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using WriteLog = std::vector<std::pair<uint32_t, QByteArray>>;

// A silent logger under ShortTimeouts: each empty read costs 2 ms, each poll 50 ms, and the
// deadline is checked after the read. Reads start at 0, 52, ..., 1768; the one ending at 1770
// is the first past 1750.
constexpr uint32_t kSilentReplyMs = 1770;

// The bytes arrive from delayMs onward, gapMs apart. The call must return expected at returnsAtMs
// after the start.
struct SReplyCase {
    const char* name;
    QByteArray bytes;
    uint32_t delayMs;
    uint32_t gapMs;
    QString expected;
    uint32_t returnsAtMs;
};

void PrintTo(const SReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadReplyTest : public testing::TestWithParam<SReplyCase> {};

TEST_P(ReadReplyTest, ReturnsTheLineAtTheExpectedTime)
{
    const SReplyCase& c = GetParam();
    SLoggerLine line;
    // An empty byte string scripts nothing at all, which makes a silent line.
    if (!c.bytes.isEmpty())
        line.logger.ReplyPaced(c.bytes, c.delayMs, c.gapMs);

    EXPECT_EQ(ReadReply(line.port, line.clock), c.expected);
    EXPECT_EQ(line.Elapsed(), c.returnsAtMs);
}

// In BytesDoNotExtendDeadline, R (the 18th letter) arrives at 1700, but S, due at 1800, misses the
// read that ends at 1770. A zero byte ends the text but not the line: reading continues up to the
// CR, so "AB\0CD\r" returns "AB" at once.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadReplyTest,
    testing::Values(
        SReplyCase{"LeadingLineEndsSkipped", "\r\nF,4.04\r\n", 0, 0, "F,4.04", 0},
        SReplyCase{"EmptyLinesSkipped", "\r\r\n\r\nAB\r", 0, 0, "AB", 0},
        SReplyCase{"NoCarriageReturnWaitsOutDeadline", "F,4.04", 0, 0, "F,4.04",
                   kSilentReplyMs},
        SReplyCase{"Silent", "", 0, 0, "", kSilentReplyMs},
        // Polls at 260 (empty until 262) and 312, where the reply due at 300 is waiting.
        SReplyCase{"LateReplyFoundAtNextPoll", "F,4.04\r", 300, 0, "F,4.04", 312},
        // One letter every 100 ms and never a CR: what came by the deadline is the reply.
        SReplyCase{"BytesDoNotExtendDeadline", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 100,
                   "ABCDEFGHIJKLMNOPQR", kSilentReplyMs},
        SReplyCase{"ZeroByteEndsText", QByteArray("AB\0CD\r", 6), 0, 0, "AB", 0},
        SReplyCase{"LeadingZeroByteStillEndsLineAtCr", QByteArray("\0XY\r", 4), 0, 0, "", 0},
        SReplyCase{"BytesAreLatin1Characters", "\xB5V\xE9\r", 0, 0,
                   QString(QChar(0xB5)) + u'V' + QChar(0xE9), 0},
        SReplyCase{"OverlongLineKeepsItsFirst127Characters", QByteArray(300, 'A') + '\r', 0, 0,
                   QString(127, u'A'), 0},
        // A line that never ends and never pauses: one byte per millisecond.
        SReplyCase{"EndlessStreamCutOffAfterHardLimit", QByteArray(5000, 'X'), 0, 1,
                   QString(127, u'X'), kReplyHardLimitMs + 1}),
    [](const testing::TestParamInfo<SReplyCase>& info) { return std::string(info.param.name); });

// The 173 characters beyond the 127 kept are consumed up to their CR, so none of them leak into
// the next call.
TEST(ReadReply, OverlongLineDropsItsExcessAndTheNextReplyStartsAtTheNextLine)
{
    SLoggerLine line;
    line.logger.Reply(QByteArray(300, 'A') + "\rF,4.04\r");

    EXPECT_EQ(ReadReply(line.port, line.clock), QString(127, u'A'));
    EXPECT_EQ(ReadReply(line.port, line.clock), QStringLiteral("F,4.04"));
    EXPECT_EQ(line.logger.PendingBytes(), 0u);
}

// The clock starts 256 ms before the tick count wraps, so the deadline lies past the wrap. The
// silent read must still end exactly 1770 ms later.
TEST(ReadReply, DeadlineHoldsAcrossTheTickCountWrap)
{
    SLoggerLine line(0xFFFFFF00u);
    EXPECT_EQ(ReadReply(line.port, line.clock), QString());
    EXPECT_EQ(line.Elapsed(), kSilentReplyMs);
}

TEST(ReadReply, ClosedPortReadsNothingForTheWholeLimit)
{
    CVirtualClock clock(5000);
    CCommPort port(nullptr);
    EXPECT_EQ(ReadReply(port, clock), QString());
    // Reads cost nothing here: polls at 0, 50, ..., 1750, and 1800 is past the deadline.
    EXPECT_EQ(clock.GetTickCount() - 5000, 1800u);
}

// U+0141 becomes its low byte 0x41, "A", and é becomes 0xE9. Empty text writes nothing.
TEST(SendText, WritesTheLowByteOfEachCharacterOneByOne)
{
    const struct {
        QString text;
        std::vector<QByteArray> writes;
    } cases[] = {
        {QStringLiteral("F\r\n"), {"F", "\r", "\n"}},
        {QStringLiteral("\r"), {"\r"}},
        {QString(QChar(0x0141)) + QChar(0x00E9), {"A", "\xE9"}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        SLoggerLine line;
        SendText(line.port, c.text);
        std::vector<QByteArray> written;
        for (const auto& [at, bytes] : line.Writes()) {
            EXPECT_EQ(at, 0u);
            written.push_back(bytes);
        }
        EXPECT_EQ(written, c.writes) << c.text.toStdString();
    }
}

// Reading the waiting "junk\r\nmore" costs no time, and the first empty short read ends the drain
// at 2 ms. That is before "late" arrives at 10 ms, so the next ReadReply finds it.
TEST(DrainInput, AppliesShortTimeoutsAndDiscardsWhatIsWaiting)
{
    CVirtualClock clock(5000);
    CScriptedLogger logger(clock);
    CCommPort port(logger.Factory());
    port.Open(QStringLiteral("COM3"), 115200); // open default: a silent read waits 4 s
    logger.Reply("junk\r\nmore");
    logger.Reply("late", 10);

    DrainInput(port);

    const SCommTimeouts applied = logger.timeoutsApplied.back();
    EXPECT_EQ(applied.ReadTotalTimeoutMultiplier, ShortTimeouts.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(applied.ReadTotalTimeoutConstant, ShortTimeouts.ReadTotalTimeoutConstant);
    EXPECT_EQ(applied.ReadIntervalTimeout, ShortTimeouts.ReadIntervalTimeout);
    EXPECT_EQ(logger.PendingBytes(), 4u); // "late" had not arrived
    EXPECT_EQ(clock.GetTickCount() - 5000, 2u); // one empty short read ends it
    EXPECT_EQ(ReadReply(port, clock), QStringLiteral("late"));
}

// All 100000 bytes are waiting at once, so no read ever comes up empty. The drain has to stop by
// itself.
TEST(DrainInput, LetsGoOfALineThatNeverFallsSilent)
{
    SLoggerLine line;
    const int streamed = 100000;
    line.logger.Reply(QByteArray(streamed, 'N'));

    DrainInput(line.port);

    // At least a full driver queue is discarded.
    EXPECT_LE(line.logger.PendingBytes(), static_cast<size_t>(streamed - kCommQueueBytes));
}

struct SProbeCase {
    const char* name;
    std::vector<QByteArray> answers; // the logger's answer to each CR, in turn
    QString expected;
    std::vector<uint32_t> crSentAtMs;
    uint32_t returnsAtMs;
};

void PrintTo(const SProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrProbeTest : public testing::TestWithParam<SProbeCase> {};

TEST_P(CrProbeTest, SendsItsCarriageReturnsAndReturnsTheLastReply)
{
    const SProbeCase& c = GetParam();
    SLoggerLine line;
    std::deque<QByteArray> answers(c.answers.begin(), c.answers.end());
    // Each CR written schedules the next answer 20 ms later. Once the list is used up, any further
    // CR meets silence.
    line.logger.onWrite = [&answers](CScriptedLogger& logger, const QByteArray& bytes) {
        if (bytes == "\r" && !answers.empty()) {
            logger.Reply(answers.front(), 20);
            answers.pop_front();
        }
    };

    EXPECT_EQ(CrProbe(line.port, line.clock), c.expected);

    WriteLog expectedWrites;
    for (uint32_t at : c.crSentAtMs)
        expectedWrites.emplace_back(at, "\r");
    EXPECT_EQ(line.Writes(), expectedWrites);
    EXPECT_EQ(line.Elapsed(), c.returnsAtMs);
}

// After a CR the reply is read 100 ms later. A reply under six characters earns another 100 ms
// wait and, within the two tries shown here, another CR; the last reply is returned. For example,
// FiveCharacters sends CRs at 0 and 200, reads at 100 and 300, and ends at 400.
INSTANTIATE_TEST_SUITE_P(
    Tries, CrProbeTest,
    testing::Values(
        SProbeCase{"SixCharactersEndTheProbe", {"ABCDEF\r"}, "ABCDEF", {0}, 100},
        SProbeCase{"ShortFirstAnswerThenIdentity",
                   {"OK\r", "LOGGER VK3400 V2\r"},
                   "LOGGER VK3400 V2",
                   {0, 200},
                   300},
        SProbeCase{"FiveCharactersAreNotEnough", {"ABCDE\r", "VWXYZ\r"}, "VWXYZ", {0, 200}, 400},
        // CR, 100, silent reply, 100; CR, 100, silent reply, 100.
        SProbeCase{"Silent", {}, "", {0, 100 + kSilentReplyMs + 100},
                   2 * (100 + kSilentReplyMs + 100)}),
    [](const testing::TestParamInfo<SProbeCase>& info) { return std::string(info.param.name); });

} // namespace
