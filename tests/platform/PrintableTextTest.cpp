/*
 * Table-driven tests of three text cleaners for terminal output. PrintableText drops control
 * characters such as ESC and BEL, C1 characters, DEL and bidirectional overrides, turns line
 * breaks and tabs into spaces, and can cut the result to a bound with an ellipsis. PrintableLines
 * cleans the same way but keeps CR LF, LF and tabs. PrintableJsonLine is checked by the properties
 * its line must have: PrintableText leaves the line unchanged, and the line parses back to the
 * same object.
 */
#include "platform/PrintableText.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

struct SPrintableCase {
    const char* what;
    QString input;
    // A bound of -1, as in the cases without one, leaves the length alone.
    qsizetype maxLength;
    QString expected;
};

class PrintableTextTest : public ::testing::TestWithParam<SPrintableCase> {};

TEST_P(PrintableTextTest, TakesOutWhatCouldSteerATerminal)
{
    EXPECT_EQ(PrintableText(GetParam().input, GetParam().maxLength), GetParam().expected)
        << GetParam().what;
}

// The ellipsis takes one place of the bound: a bound of 5 on "abcdefgh" keeps "abcd" and adds the
// ellipsis, five characters in all.
const QString kEllipsis = QString(QChar(0x2026));

// Worked bounds: three ESC before "abc" with bound 3 give "abc" uncut, because the ESC characters
// go before the count. In "ab", an emoji as two UTF-16 units, then "cd" with bound 4, keeping
// three units would split the pair, so only "ab" and the ellipsis remain. A bound of 0 gives an
// empty string, not a lone ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintableTextTest,
    ::testing::Values(
        SPrintableCase{"plain text stays", QStringLiteral("VK3400 USB UART"), -1,
                       QStringLiteral("VK3400 USB UART")},
        SPrintableCase{"non-ASCII letters stay", QStringLiteral("t\u00e9l\u00e9chargement"), -1,
                       QStringLiteral("t\u00e9l\u00e9chargement")},
        SPrintableCase{"a window-title sequence loses ESC and BEL",
                       QStringLiteral("VK\x1b]2;PWNED\x07"), -1, QStringLiteral("VK]2;PWNED")},
        SPrintableCase{"C1 controls and DEL go", QStringLiteral("a\u009bb\u007fc"), -1,
                       QStringLiteral("abc")},
        SPrintableCase{"line breaks and tabs become spaces", QStringLiteral("a\r\nb\tc"), -1,
                       QStringLiteral("a  b c")},
        SPrintableCase{"bidirectional overrides go", QStringLiteral("abc\u202Egpj.exe\u2066"), -1,
                       QStringLiteral("abcgpj.exe")},
        SPrintableCase{"cut to the bound with an ellipsis", QStringLiteral("abcdefgh"), 5,
                       QStringLiteral("abcd") + kEllipsis},
        SPrintableCase{"within the bound nothing is cut", QStringLiteral("abcde"), 5,
                       QStringLiteral("abcde")},
        SPrintableCase{"the bound counts what is left after cleaning",
                       QStringLiteral("\x1b\x1b\x1b" "abc"), 3, QStringLiteral("abc")},
        SPrintableCase{"a cut never splits a surrogate pair",
                       QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600") +
                           QStringLiteral("cd"),
                       4, QStringLiteral("ab") + kEllipsis},
        SPrintableCase{"a bound of zero leaves nothing", QStringLiteral("abc"), 0, QString()}));

// There is no bound here: PrintableLines takes the text alone.
struct SLinesCase {
    const char* what;
    QString input;
    QString expected;
};

class PrintableLinesTest : public ::testing::TestWithParam<SLinesCase> {};

TEST_P(PrintableLinesTest, KeepsTheLinesAndTakesOutTheRest)
{
    EXPECT_EQ(PrintableLines(GetParam().input), GetParam().expected) << GetParam().what;
}

// A lone CR becomes a space, as at the end of "a\r", so it cannot send the cursor back over
// "updated". A form feed also becomes a space, while CR LF, LF and tabs pass through.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintableLinesTest,
    ::testing::Values(
        SLinesCase{"a status text of two lines stays as it is",
                   QStringLiteral("Firmware update failed.\r\nVK3100 is not responding."),
                   QStringLiteral("Firmware update failed.\r\nVK3100 is not responding.")},
        SLinesCase{"a path with a window-title sequence",
                   QStringLiteral("Error: COM240 in use or does not exist.\nNot a serial device: /t/evil\x1b]2;PWNED\x07."),
                   QStringLiteral("Error: COM240 in use or does not exist.\nNot a serial device: /t/evil]2;PWNED.")},
        SLinesCase{"a carriage return of its own cannot overwrite the line",
                   QStringLiteral("updated\rfailed"), QStringLiteral("updated failed")},
        SLinesCase{"a carriage return at the very end", QStringLiteral("a\r"), QStringLiteral("a ")},
        SLinesCase{"tabs stay, for the columns of a tab-separated listing",
                   QStringLiteral("COM7\t/dev/ttyS7\tVK3400\t-\n"), QStringLiteral("COM7\t/dev/ttyS7\tVK3400\t-\n")},
        SLinesCase{"C1, DEL, overrides and form feeds as on one line",
                   QStringLiteral("a\fb\u009b2J\u007f\u202Ec\n"), QStringLiteral("a b2Jc\n")}));

class PrintableJsonLineTest : public ::testing::TestWithParam<QString> {};

// Whatever a field holds, the line reads back as the same object and shows nothing that a
// terminal would take as a control.
TEST_P(PrintableJsonLineTest, SameValuesNothingThatSteersATerminal)
{
    // The number field checks that the round trip keeps non-string values too.
    const QJsonObject object{{QStringLiteral("failure"), GetParam()}, {QStringLiteral("bytes"), 63044}};
    const QString line = PrintableJsonLine(object);
    // If PrintableText leaves the line unchanged, every control and override in the field was
    // written as an escape, not as itself.
    EXPECT_EQ(PrintableText(line), line);
    QJsonParseError error;
    // Parsing the line back shows that those escapes are valid JSON and lose nothing.
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    ASSERT_TRUE(document.isObject()) << error.errorString().toStdString();
    EXPECT_EQ(document.object(), object);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintableJsonLineTest,
                         ::testing::Values(QStringLiteral("\x1b]2;PWNED\x07"), QStringLiteral("a\u009b2Jb"),
                                           QStringLiteral("del\u007f"), QStringLiteral("abc\u202Egpj.exe\u2069"),
                                           QStringLiteral("line\r\nbreak\ttab"), QStringLiteral("quote\" back\\ slash"),
                                           QStringLiteral("t\u00e9l\u00e9chargement")));

TEST(PrintableJsonLine, WritesTheEscapesAJsonWriterWould)
{
    EXPECT_EQ(PrintableJsonLine({{QStringLiteral("a"), QStringLiteral("x\x1by\u009bz\u202E")}}),
              QStringLiteral("{\"a\":\"x\\u001by\\u009bz\\u202e\"}"));
}

} // namespace
