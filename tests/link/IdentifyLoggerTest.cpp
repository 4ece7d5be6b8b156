/*
 * Checks IdentifyLogger against a scripted logger on a virtual clock. Most identity lines are
 * decided from their text alone, with no write and no time passing. The VK3550B bootloader
 * identity instead makes it read two more lines and ask register 26, whose answer picks the code.
 * The register tests compare every written byte with its virtual time, so any change in the pacing
 * of that exchange fails.
 */
#include "LoggerLine.h"
#include "link/IdentifyLogger.h"

#include <gtest/gtest.h>

namespace {

using WriteLog = std::vector<std::pair<uint32_t, QByteArray>>;

TEST(IdentifyLogger, MapsEachIdentityToItsTypeCodeWithoutTalkingToTheLogger)
{
    const struct {
        QString identity;
        int typeCode;
    } cases[] = {
        {"LOGGER VK3100B V2.1", 12},
        {"DATA LOGGER VK3100 V3", 8},
        {"VK3100B", 8}, // without LOGGER before it
        {"LOGGER VK3550 V1", 6},
        {"TILT LOGGER VKT300B", 19},
        {"TILT LOGGER VKT300", 11},
        {"TILT LOGGER VK3400", 11}, // the earlier row wins
        {"LOGGER VK3400 USB", 7},
        {"GRDX EXTENSOMETER ARRAY LOGGER", 13},
        {"GRDX GRAPHING LOGGER", 13},
        {"GRDX CLOSURE STATION", 16},
        {"LOGGER VK3800", 23},
        {"LOGGER VK5200", 18},
        {"ORVANE GWY NODE 4", 17},
        {"VK3650 READOUT", 26},
        {"ACOUSTIC LOGGER", 27},
        {"SHAPE ARRAY", 29},
        {"UNKNOWN INSTRUMENT", 0},
        {"", 0},
    };
    // Each case gets a fresh line, so the empty write log and zero elapsed time belong to this
    // identity alone.
    for (const auto& c : cases) {
        SLoggerLine line;
        int bootloader = 0;
        EXPECT_EQ(IdentifyLogger(line.port, line.clock, c.identity, bootloader), c.typeCode)
            << c.identity.toStdString();
        EXPECT_EQ(bootloader, 0) << c.identity.toStdString();
        EXPECT_TRUE(line.logger.writes.empty()) << c.identity.toStdString();
        EXPECT_EQ(line.Elapsed(), 0u) << c.identity.toStdString();
    }
}

TEST(IdentifyLogger, BootloaderAfterTheFirstCharacterSetsTheFlag)
{
    const struct {
        QString identity;
        int flagBefore;
        int typeCode;
        int flagAfter;
    } cases[] = {
        {"TILT LOGGER VKT300B BOOTLOADER V1.2", 0, 19, 1},
        {" BOOTLOADER V1.2", 0, 0, 1}, // unknown model, still in its bootloader
        {"BOOTLOADER LOGGER VK3400", 0, 7, 0},
        {"LOGGER VK3400", 0, 7, 0},
        {"LOGGER VK3400", 1, 7, 1}, // never cleared here
    };
    // " BOOTLOADER V1.2" has the word at index 1, so it sets the flag even though no model
    // matches. "BOOTLOADER LOGGER VK3400" has it at index 0 and leaves the flag as it was.
    for (const auto& c : cases) {
        SLoggerLine line;
        int bootloader = c.flagBefore;
        EXPECT_EQ(IdentifyLogger(line.port, line.clock, c.identity, bootloader), c.typeCode)
            << c.identity.toStdString();
        EXPECT_EQ(bootloader, c.flagAfter) << c.identity.toStdString();
    }
}

// The VK3550B identity line is followed by two more lines, here looking like register
// answers themselves, so that reading the wrong line shows in the code.
struct SRegisterCase {
    QByteArray answer;
    int typeCode;
};

void PrintTo(const SRegisterCase& c, std::ostream* os)
{
    *os << '"' << c.answer.toStdString() << '"';
}

class Register26Test : public testing::TestWithParam<SRegisterCase> {};

TEST_P(Register26Test, AsksRegister26WithItsTimingAndReadsTheAnswer)
{
    const SRegisterCase& c = GetParam();
    SLoggerLine line;
    line.logger.Reply("26 = 02\r", 300);
    line.logger.Reply("26 = 03\r", 400);
    // The two scripted lines, due at 300 and 400 ms, come before the command. The answer is sent
    // only once "RE 26" has arrived as a line, so reading too early would return one of those two
    // lines instead.
    line.logger.onLine = [&c](CScriptedLogger& logger, const QByteArray& sent) {
        if (sent == "RE 26")
            logger.Reply(c.answer + "\r", 20);
    };
    int bootloader = 0;

    const int typeCode =
        IdentifyLogger(line.port, line.clock, "LOGGER VK3550B BOOTLOADER", bootloader);

    EXPECT_EQ(typeCode, c.typeCode);
    // The flag is only looked at when the query gave a code.
    EXPECT_EQ(bootloader, c.typeCode != 0 ? 1 : 0);
    // Extra lines read at 312 and 416 (polls of 52 ms); then the register command.
    const WriteLog expected{{416, "R"}, {426, "E"}, {436, " "}, {446, "2"}, {456, "6"},
                            {566, "\r"}};
    // Each command character follows the last by 10 ms, and the CR follows "6" by 110 ms. The
    // total of 1566 is the CR at 566 plus a 1000 ms wait, by which time the answer is already
    // waiting.
    EXPECT_EQ(line.Writes(), expected);
    EXPECT_EQ(line.Elapsed(), 1566u);
}

// Answers that differ only in length land differently: "26000 = 02" gives 25, while "260000 = 02"
// gives no code. The name generator uses the index and the code, because gtest names cannot hold
// the answers' spaces or "=".
INSTANTIATE_TEST_SUITE_P(
    Answers, Register26Test,
    testing::Values(SRegisterCase{"26 = 02", 25}, SRegisterCase{"26 = 03", 15},
                    SRegisterCase{"26 = 002", 15}, SRegisterCase{"X  02", 25},
                    SRegisterCase{"26000 = 02", 25}, SRegisterCase{"260000 = 02", 0},
                    SRegisterCase{"000002", 0}, SRegisterCase{"26 02", 0},
                    SRegisterCase{" 02", 0}, SRegisterCase{"26 = 02 PLUS MORE", 0}),
    [](const testing::TestParamInfo<SRegisterCase>& info) {
        return "Answer" + std::to_string(info.index) + "GivesCode" +
               std::to_string(info.param.typeCode);
    });

// Nothing is scripted, so both extra-line reads wait out a full silent reply before the command
// starts at 3540, which is 2 × 1770.
TEST(Register26, SilentLoggerGivesNoCodeAfterTheFullExchange)
{
    SLoggerLine line;
    int bootloader = 0;

    EXPECT_EQ(IdentifyLogger(line.port, line.clock, "LOGGER VK3550B BOOTLOADER", bootloader),
              0);
    EXPECT_EQ(bootloader, 0);
    // Two silent replies of 1770 ms, the command, 100 ms, CR, 1000 ms, a third silent reply.
    const WriteLog expected{{3540, "R"}, {3550, "E"}, {3560, " "}, {3570, "2"}, {3580, "6"},
                            {3690, "\r"}};
    EXPECT_EQ(line.Writes(), expected);
    EXPECT_EQ(line.Elapsed(), 3690u + 1000u + 1770u);
}

} // namespace
