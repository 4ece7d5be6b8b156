#include "platform/PrintableText.h"

#include <gtest/gtest.h>

namespace {

struct SPrintableCase {
    const char* what;
    QString input;
    qsizetype maxLength;
    QString expected;
};

class PrintableTextTest : public ::testing::TestWithParam<SPrintableCase> {};

TEST_P(PrintableTextTest, TakesOutWhatCouldSteerATerminal)
{
    EXPECT_EQ(PrintableText(GetParam().input, GetParam().maxLength), GetParam().expected)
        << GetParam().what;
}

const QString kEllipsis = QString(QChar(0x2026));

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

} // namespace
