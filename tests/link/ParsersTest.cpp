#include "LoggerLine.h"
#include "link/LineProtocol.h"

#include <gtest/gtest.h>

namespace {

struct SParseCase {
    QString reply;
    float expected;
};

TEST(ParseFirmwareVersion, ReadsTheNumberAfterTheFirstF)
{
    const SParseCase cases[] = {
        {"F,4.04", 4.04f},
        {"F 4.04", 4.04f},
        {"f,4.04", 4.04f},
        {"V2 F,4.04\r", 4.04f},
        {"F,12.50", 12.5f},  // only four characters are read
        {"F 1.7", 1.7f},
        {"F,  1.5", 1.0f},   // the spaces count towards the four characters
        {"F,4,04", 4.0f},    // a decimal comma is never one
        {"F,+1.5", 1.5f},
        {"F,-1.5", -1.5f},
        {"F,+-1", 0.0f},
        {"F,1E1", 10.0f},    // read as "%f" reads: exponents and hexadecimal too
        {"F,0X1P", 1.0f},
        {"F,0X", 0.0f},
        {"F,0XG", 0.0f},
        {"FIRMWARE F,1.73", 0.0f}, // the first F is followed by I
        {"F:1.73", 0.0f},
        {"F,", 0.0f},
        {"F,ABC", 0.0f},
        {"F,INF", 0.0f},
        {"F,NAN", 0.0f},
        {"4.04", 0.0f},
        {"", 0.0f},
    };
    for (const SParseCase& c : cases)
        EXPECT_EQ(ParseFirmwareVersion(c.reply), c.expected) << c.reply.toStdString();
}

TEST(ParseBootloaderVersion, ReadsTwelveCharactersAfterBoot)
{
    const SParseCase cases[] = {
        {"BOOTLOADER V1.23", 1.23f},
        {"bootloader v1.23", 1.23f},
        {"XX BOOTLOADER V2.10", 2.1f},
        {"BOOTLOADER V 1.50 BUILD 7", 1.5f},
        {"BOOTLOADER V1.23 ?", 0.0f},
        {"BOOTLOADER V?1.23", 0.0f},
        {"ERROR BOOTLOADER V1.23", 0.0f},
        {"BOOTLOADER Error 1.23", 0.0f},
        {"BOOTLOADER V", 0.0f},     // nothing after the offset
        {"XBOOT", 0.0f},            // the offset lies past the end
        {"BOOTLOADER VX", 0.0f},
        {"LOADER V1.23 ABCDEF", 0.0f},
        {"", 0.0f},
    };
    for (const SParseCase& c : cases)
        EXPECT_EQ(ParseBootloaderVersion(c.reply), c.expected) << c.reply.toStdString();
}

TEST(ParseFirmwareVersion, ReplyReadFromTheLineGivesTheVersion)
{
    SLoggerLine line;
    line.logger.Reply("\r\nF,4.04\r\n");
    EXPECT_EQ(ParseFirmwareVersion(ReadReply(line.port, line.clock)), 4.04f);
}

} // namespace
