// The bytes of a version file become text once, as a whole, in the encoding the file itself
// gives: a byte-order mark, else its declaration, else UTF-8. Bytes that are not text in that
// encoding give no text at all.
#include "webcheck/XmlEncoding.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringDecoder>

#include <ostream>

namespace {

// One input with the status and encoding DecodeXmlDocument must report. Encoding and text are
// compared only when the status is not UnknownEncoding, and an Undecodable result must carry empty
// text.
struct SDecodeCase {
    const char* what;
    QByteArray bytes;
    EXmlDecoding status;
    EXmlEncoding encoding; // what the bytes were read as, when they were
    QString text;          // Decoded: the text; UnknownEncoding: the name as declared
};

// Names the case by its label in gtest output.
void PrintTo(const SDecodeCase& c, std::ostream* out)
{
    *out << c.what;
}

// Keeps the given size, so zero bytes inside the literal survive instead of ending the array
// there.
QByteArray Bytes(const char* data, qsizetype size)
{
    return QByteArray(data, size);
}

// Built from its code point, so the expected strings do not depend on how this source file is
// stored.
const QString kEAcute = QString(QChar(0xE9));

class XmlDecoding : public ::testing::TestWithParam<SDecodeCase> {};

// Encodings are compared through EncodingName so that a failure prints readable names.
TEST_P(XmlDecoding, FollowsTheMarkThenTheDeclarationThenUtf8)
{
    const SDecodeCase& c = GetParam();
    const SXmlDecoded decoded = DecodeXmlDocument(c.bytes);
    EXPECT_EQ(decoded.status, c.status);
    if (c.status == EXmlDecoding::UnknownEncoding) {
        EXPECT_EQ(decoded.declaredName, c.text);
        return;
    }
    EXPECT_EQ(EncodingName(decoded.encoding), EncodingName(c.encoding));
    EXPECT_EQ(decoded.text, c.status == EXmlDecoding::Decoded ? c.text : QString());
}

// Expected text starts after any byte-order mark and keeps a declaration as written. A UTF-32LE
// mark begins with the two UTF-16LE mark bytes followed by two zero bytes, so the longer mark must
// be tried first. In that case 12 bytes minus the 4-byte mark leave two characters. A long unknown
// name is reported cut to kMaxEncodingNameLength characters. A UTF-16 declaration written in
// one-byte characters is taken at its word and then fails as UTF-16LE.
INSTANTIATE_TEST_SUITE_P(
    Bodies, XmlDecoding,
    ::testing::Values(
        // Byte-order marks: they decide, whatever a declaration says, and are not text.
        SDecodeCase{"UTF-8 mark", "\xEF\xBB\xBF<r>\xC3\xA9</r>", EXmlDecoding::Decoded, EXmlEncoding::Utf8,
                    "<r>" + kEAcute + "</r>"},
        SDecodeCase{"UTF-8 mark beats a declared ISO-8859-1",
                    "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><r>\xC3\xA9</r>", EXmlDecoding::Decoded,
                    EXmlEncoding::Utf8, "<?xml version='1.0' encoding='ISO-8859-1'?><r>" + kEAcute + "</r>"},
        SDecodeCase{"UTF-16LE mark", Bytes("\xFF\xFE<\0r\0>\0\xE9\0", 10), EXmlDecoding::Decoded,
                    EXmlEncoding::Utf16LE, "<r>" + kEAcute},
        SDecodeCase{"UTF-16BE mark", Bytes("\xFE\xFF\0<\0r\0>\0\xE9", 10), EXmlDecoding::Decoded,
                    EXmlEncoding::Utf16BE, "<r>" + kEAcute},
        SDecodeCase{"UTF-32LE mark, not taken for UTF-16LE", Bytes("\xFF\xFE\0\0<\0\0\0\x00\xF6\x01\0", 12),
                    EXmlDecoding::Decoded, EXmlEncoding::Utf32LE, QStringLiteral("<\U0001F600")},
        SDecodeCase{"UTF-32BE mark", Bytes("\0\0\xFE\xFF\0\0\0<", 8), EXmlDecoding::Decoded, EXmlEncoding::Utf32BE,
                    QStringLiteral("<")},
        // Without a mark, a declaration's "<?" in a wider encoding.
        SDecodeCase{"UTF-16LE declaration without a mark", Bytes("<\0?\0x\0m\0l\0 \0?\0>\0", 16),
                    EXmlDecoding::Decoded, EXmlEncoding::Utf16LE, QStringLiteral("<?xml ?>")},
        SDecodeCase{"UTF-16BE declaration without a mark", Bytes("\0<\0?\0x\0m\0l\0 \0?\0>", 16),
                    EXmlDecoding::Decoded, EXmlEncoding::Utf16BE, QStringLiteral("<?xml ?>")},
        SDecodeCase{"UTF-32LE declaration without a mark", Bytes("<\0\0\0?\0\0\0>\0\0\0", 12),
                    EXmlDecoding::Decoded, EXmlEncoding::Utf32LE, QStringLiteral("<?>")},
        SDecodeCase{"UTF-32BE declaration without a mark", Bytes("\0\0\0<\0\0\0?\0\0\0>", 12),
                    EXmlDecoding::Decoded, EXmlEncoding::Utf32BE, QStringLiteral("<?>")},
        // The declaration's encoding, in any letter case, quoted either way, blanks around '='.
        SDecodeCase{"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>",
                    EXmlDecoding::Decoded, EXmlEncoding::Latin1,
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + kEAcute + "</r>"},
        SDecodeCase{"latin1 declared after a blank line", "\r\n<?xml version='1.0' encoding = 'latin1' ?>\xE9",
                    EXmlDecoding::Decoded, EXmlEncoding::Latin1,
                    "\r\n<?xml version='1.0' encoding = 'latin1' ?>" + kEAcute},
        SDecodeCase{"Windows-1252 declared", "<?xml version='1.0' encoding='WINDOWS-1252'?>\x80\x92",
                    EXmlDecoding::Decoded, EXmlEncoding::Windows1252,
                    QStringLiteral("<?xml version='1.0' encoding='WINDOWS-1252'?>\u20AC\u2019")},
        SDecodeCase{"US-ASCII declared", "<?xml version='1.0' encoding='us-ascii'?><r/>", EXmlDecoding::Decoded,
                    EXmlEncoding::Ascii, QStringLiteral("<?xml version='1.0' encoding='us-ascii'?><r/>")},
        SDecodeCase{"UTF-8 declared", "<?xml version='1.0' encoding='utf-8'?>\xC3\xA9", EXmlDecoding::Decoded,
                    EXmlEncoding::Utf8, "<?xml version='1.0' encoding='utf-8'?>" + kEAcute},
        SDecodeCase{"a declaration without an encoding is UTF-8", "<?xml version='1.0'?>\xC3\xA9",
                    EXmlDecoding::Decoded, EXmlEncoding::Utf8, "<?xml version='1.0'?>" + kEAcute},
        SDecodeCase{"'encoding' only counts as a name of its own", "<?xml version='1.0' xencoding='latin1'?>\xC3\xA9",
                    EXmlDecoding::Decoded, EXmlEncoding::Utf8, "<?xml version='1.0' xencoding='latin1'?>" + kEAcute},
        SDecodeCase{"an encoding named after the declaration does not count", "<?xml version='1.0'?><r encoding='latin1'>\xC3\xA9",
                    EXmlDecoding::Decoded, EXmlEncoding::Utf8, "<?xml version='1.0'?><r encoding='latin1'>" + kEAcute},
        SDecodeCase{"no declaration, no mark: UTF-8", "<r>\xC3\xA9</r>", EXmlDecoding::Decoded, EXmlEncoding::Utf8,
                    "<r>" + kEAcute + "</r>"},
        SDecodeCase{"nothing at all", "", EXmlDecoding::Decoded, EXmlEncoding::Utf8, QString()},
        // Encodings that are not read.
        SDecodeCase{"Shift_JIS declared", "<?xml version='1.0' encoding='Shift_JIS'?><r/>",
                    EXmlDecoding::UnknownEncoding, EXmlEncoding::Utf8, QStringLiteral("Shift_JIS")},
        SDecodeCase{"an empty name", "<?xml version='1.0' encoding=''?><r/>", EXmlDecoding::UnknownEncoding,
                    EXmlEncoding::Utf8, QString()},
        SDecodeCase{"a name without quotes", "<?xml version='1.0' encoding=utf-8?><r/>", EXmlDecoding::UnknownEncoding,
                    EXmlEncoding::Utf8, QString()},
        SDecodeCase{"an endless name is cut short", "<?xml version='1.0' encoding='" + QByteArray(100, 'x') + "'?>",
                    EXmlDecoding::UnknownEncoding, EXmlEncoding::Utf8, QString(kMaxEncodingNameLength, u'x')},
        // Bytes that are not text in their encoding.
        SDecodeCase{"ISO-8859-1 bytes without a declaration", "<r>\xE9</r>", EXmlDecoding::Undecodable,
                    EXmlEncoding::Utf8, {}},
        SDecodeCase{"an overlong UTF-8 sequence", "<r>\xC0\xAF</r>", EXmlDecoding::Undecodable, EXmlEncoding::Utf8, {}},
        SDecodeCase{"an encoded UTF-16 surrogate", "<r>\xED\xA0\x80</r>", EXmlDecoding::Undecodable,
                    EXmlEncoding::Utf8, {}},
        SDecodeCase{"UTF-8 cut in a character", "<r>\xC3", EXmlDecoding::Undecodable, EXmlEncoding::Utf8, {}},
        SDecodeCase{"a zero byte in UTF-8", Bytes("<r>1\0</r>", 8), EXmlDecoding::Undecodable, EXmlEncoding::Utf8, {}},
        SDecodeCase{"UTF-16 without mark or declaration", Bytes("<\0r\0/\0>\0", 8), EXmlDecoding::Undecodable,
                    EXmlEncoding::Utf8, {}},
        SDecodeCase{"UTF-16 of an odd length", Bytes("\xFF\xFE<\0r", 5), EXmlDecoding::Undecodable,
                    EXmlEncoding::Utf16LE, {}},
        SDecodeCase{"UTF-16 with an unpaired high surrogate", Bytes("\xFF\xFE<\0\x00\xD8r\0", 8),
                    EXmlDecoding::Undecodable, EXmlEncoding::Utf16LE, {}},
        SDecodeCase{"UTF-16 with an unpaired low surrogate", Bytes("\xFE\xFF\xDC\x00\0r", 6),
                    EXmlDecoding::Undecodable, EXmlEncoding::Utf16BE, {}},
        SDecodeCase{"UTF-32 beyond U+10FFFF", Bytes("\xFF\xFE\0\0\0\0\x11\0", 8), EXmlDecoding::Undecodable,
                    EXmlEncoding::Utf32LE, {}},
        SDecodeCase{"UTF-32 surrogate", Bytes("\0\0\xFE\xFF\0\0\xD8\0", 8), EXmlDecoding::Undecodable,
                    EXmlEncoding::Utf32BE, {}},
        SDecodeCase{"UTF-32 of a length that is no multiple of four", Bytes("\xFF\xFE\0\0<\0\0", 7),
                    EXmlDecoding::Undecodable, EXmlEncoding::Utf32LE, {}},
        SDecodeCase{"US-ASCII with a byte above 127", "<?xml version='1.0' encoding='US-ASCII'?>\xE9",
                    EXmlDecoding::Undecodable, EXmlEncoding::Ascii, {}},
        SDecodeCase{"a byte Windows-1252 leaves undefined", "<?xml version='1.0' encoding='cp1252'?>\x81",
                    EXmlDecoding::Undecodable, EXmlEncoding::Windows1252, {}},
        SDecodeCase{"UTF-16 declared in single bytes", "<?xml version='1.0' encoding='UTF-16'?><r/>",
                    EXmlDecoding::Undecodable, EXmlEncoding::Utf16LE, {}}));

// Every byte of Windows-1252 against the ICU tables, where Qt has them (the Linux build).
TEST(Windows1252, MatchesTheCodePageByteForByte)
{
    QStringDecoder reference("windows-1252");
    if (!reference.isValid())
        GTEST_SKIP() << "this Qt reads Windows-1252 only through ICU, which it lacks";
    // Bytes DecodeWindows1252 must refuse; the reference decoder is not compared for them.
    const QList<int> undefined{0x81, 0x8D, 0x8F, 0x90, 0x9D};
    // Each of the 256 byte values is decoded alone, so a mismatch names the one byte at fault.
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, static_cast<char>(byte));
        QString ours;
        const bool decoded = DecodeWindows1252(one, ours);
        if (undefined.contains(byte)) {
            EXPECT_FALSE(decoded) << byte;
            continue;
        }
        ASSERT_TRUE(decoded) << byte;
        EXPECT_EQ(ours, reference.decode(one)) << byte;
    }
}

// Aliases are accepted in mixed letter case, but not with a trailing blank. ISO-8859-15 and the
// empty name are unknown. encoding starts as Utf8 on each round and is compared only when the name
// is known.
TEST(EncodingNames, AliasesAndCaseAreAccepted)
{
    const struct {
        const char* name;
        bool known;
        EXmlEncoding encoding;
    } cases[] = {
        {"UTF-8", true, EXmlEncoding::Utf8},          {"utf8", true, EXmlEncoding::Utf8},
        {"UTF-16BE", true, EXmlEncoding::Utf16BE},    {"Latin1", true, EXmlEncoding::Latin1},
        {"ISO_8859-1", true, EXmlEncoding::Latin1},   {"CP1252", true, EXmlEncoding::Windows1252},
        {"ASCII", true, EXmlEncoding::Ascii},         {"ANSI_X3.4-1968", true, EXmlEncoding::Ascii},
        {"ISO-8859-15", false, EXmlEncoding::Utf8},   {"utf-8 ", false, EXmlEncoding::Utf8},
        {"", false, EXmlEncoding::Utf8},
    };
    for (const auto& c : cases) {
        EXmlEncoding encoding = EXmlEncoding::Utf8;
        EXPECT_EQ(EncodingForName(c.name, encoding), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(EncodingName(encoding), EncodingName(c.encoding)) << c.name;
        }
    }
}

} // namespace
