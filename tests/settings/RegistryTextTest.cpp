/*
 * Tests the reader and writer of registry export text. A valid file must be read value by value
 * with the right types. Truncated, random and very large inputs must give the same data when read,
 * written and read again, and large inputs must also read in linear time. ExpectStableRoundTrip is
 * the shared check: parse, serialize and parse again. The two parsed forms must be equal, and so
 * must the two serialized texts.
 */
#include "platform/RegistryText.h"

#include <gtest/gtest.h>

namespace {

// CRLF text with a string holding escaped quotes, a hex value continued onto a second line, a
// hex(1) default value and a second key with an all-ones dword.
const QByteArray kValidFile =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings]\r\n"
    "\"UseUSBPort\"=dword:00000001\r\n"
    "\"UploadCrashURL\"=\"https://example.invalid/\\\"q\\\"\"\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03\r\n"
    "@=hex(1):41,00,0a,00,00,00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\software\\Other]\r\n"
    "\"N\"=dword:ffffffff\r\n";

// Whatever a file holds, what is read is written so that it reads back the same: the property
// a fuzzer checks on these two functions.
void ExpectStableRoundTrip(const QByteArray& bytes)
{
    // The first parse may drop malformed parts. The rule is only that what it keeps survives
    // writing, so after one pass the writer reproduces its own output byte for byte.
    const CRegistryData first = ParseRegistryText(bytes);
    const QByteArray written = SerializeRegistryText(first);
    const CRegistryData second = ParseRegistryText(written);
    EXPECT_TRUE(first == second) << "input:\n" << bytes.toStdString() << "\nwritten:\n"
                                 << written.toStdString();
    EXPECT_EQ(SerializeRegistryText(second), written);
}

TEST(RegistryText, ValidFileReadsEveryValueWithItsType)
{
    const CRegistryData registry = ParseRegistryText(kValidFile);
    ASSERT_EQ(registry.Keys().size(), 2);
    const CRegKey* pSettings = registry.FindKey(
        QStringLiteral("HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings"));
    ASSERT_NE(pSettings, nullptr);
    EXPECT_EQ(*pSettings->FindValue(QStringLiteral("UseUSBPort")),
              SRegValue::Dword(QStringLiteral("UseUSBPort"), 1));
    EXPECT_EQ(pSettings->FindValue(QStringLiteral("UploadCrashURL"))->m_strData,
              QStringLiteral("https://example.invalid/\"q\""));
    // The continued hex line is joined with its backslash, line break and indent removed.
    EXPECT_EQ(pSettings->FindValue(QStringLiteral("Blob"))->m_strData, QStringLiteral("hex:01,02,03"));
    // The @ entry is looked up by an empty name with the extra true argument.
    const SRegValue* pDefault = pSettings->FindValue(QString(), true);
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault->m_type, ERegValueType::String);
    // The hex(1) bytes 41,00,0a,00 read as little-endian UTF-16 up to the zero pair, which gives
    // "A\n".
    EXPECT_EQ(pDefault->m_strData, QStringLiteral("A\n"));
    // Key and value names match regardless of case.
    EXPECT_EQ(registry.FindKey(QStringLiteral("hkey_current_user\\SOFTWARE\\other"))
                  ->FindValue(QStringLiteral("n"))->m_dwData,
              0xFFFFFFFFu);
}

TEST(RegistryText, EveryTruncationOfAValidFileReadsStably)
{
    // Every prefix from empty to whole, so cuts fall inside headers, names, escapes and
    // continuations.
    for (qsizetype length = 0; length <= kValidFile.size(); ++length) {
        SCOPED_TRACE(length);
        ExpectStableRoundTrip(kValidFile.left(length));
    }
}

TEST(RegistryText, GarbageReadsStably)
{
    QByteArray noise;
    // A fixed seed gives the same noise on every run.
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        // Biased towards the characters the format gives meaning to.
        static const char kAlphabet[] = "[]\\\"=@:,;\r\n hexdword()0aF\xC3\xA4\xFF\x00";
        // sizeof - 1 skips only the array's terminator; the explicit \x00 before it can still be
        // drawn.
        noise.append(kAlphabet[(state >> 16) % (sizeof(kAlphabet) - 1)]);
    }
    const QByteArray header = "Windows Registry Editor Version 5.00\n";
    // Hand-made cases: continuations at the end of input, hex types too large for 32 bits, control
    // characters in names and data, and a byte-order mark before noise or before a lone byte.
    const QByteArray cases[] = {
        header + noise,
        header + "[k]\n" + noise,
        header + "[k\\]\n\"a\"=\"\\\n\"b\"=hex(1):41,00,\\\n",
        header + "[k]\n\"a\"=hex(1):41\n\"b\"=hex(ffffffff):\n\"c\"=hex(123456789):00\n",
        header + "[k]\n\"a\"=\"x\x01y\"\n\"\x01\"=\"\"\n@=\"\\\\\\\"\"\n",
        "\xFF\xFE" + noise,
        "\xFF\xFE\x57",
    };
    for (const QByteArray& bytes : cases)
        ExpectStableRoundTrip(bytes);
}

TEST(RegistryText, LargeFilesReadInLinearTime)
{
    // Anything quadratic (key or value lookup, joining continued lines) turns these into a hang.
    QByteArray file = "Windows Registry Editor Version 5.00\n";
    // 100000 keys, then 100000 values that all land in the last key, then one hex value made of
    // 200001 pieces after a megabyte of blanks.
    for (int i = 0; i < 100000; ++i)
        file += "[HKEY_CURRENT_USER\\k" + QByteArray::number(i) + "]\n";
    for (int i = 0; i < 100000; ++i)
        file += "\"v" + QByteArray::number(i) + "\"=dword:00000001\n";
    file += QByteArray(1000000, ' ') + "\"long\"=hex:00";
    for (int i = 0; i < 200000; ++i)
        file += ",\\\n  01";
    file += "\n";
    const CRegistryData registry = ParseRegistryText(file);
    ASSERT_EQ(registry.Keys().size(), 100000);
    const CRegKey& last = registry.Keys().last();
    EXPECT_EQ(last.Values().size(), 100001);
    // "hex:00" is 4 + 2 characters, and each of the 200000 continuations adds ",01", 3 more.
    EXPECT_EQ(last.FindValue(QStringLiteral("long"))->m_strData.size(), 4 + 2 + 200000 * 3);
}

}  // namespace
