// The command line that the ".htm" class's open command becomes for an address: plain text
// rules, the same wherever they are checked.

#include "ui/BrowserLauncher.h"

#include <gtest/gtest.h>

namespace {

const QString kPage = QStringLiteral("https://maker.example/download?x=1&y=2");

TEST(HtmlOpenCommandTest, AddressTakesThePlaceholdersPlaceAsOneQuotedArgument)
{
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        // Cut at the quoted placeholder; what followed it goes.
        {R"("C:\Browser\browser.exe" -osint -url "%1" --new-window)",
         R"("C:\Browser\browser.exe" -osint -url  "https://maker.example/download?x=1&y=2")"},
        // The bare one when no quoted one is there.
        {R"(C:\Browser\browser.exe %1 -nohome)",
         R"(C:\Browser\browser.exe  "https://maker.example/download?x=1&y=2")"},
        // The quoted one comes first even when a bare one stands before it.
        {R"("C:\b.exe" -x%1 "%1")", R"("C:\b.exe" -x%1  "https://maker.example/download?x=1&y=2")"},
        // No placeholder: the whole line, then the address.
        {R"("C:\Browser\browser.exe" -nohome)",
         R"("C:\Browser\browser.exe" -nohome "https://maker.example/download?x=1&y=2")"},
        // Nothing before the placeholder names a program: the address never becomes one.
        {R"("%1")", ""},
        {"   %1 -x", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserLauncher::HtmlOpenCommandLine(QString::fromLatin1(c.command), kPage),
                  QString::fromLatin1(c.expected))
            << c.command;
}

TEST(HtmlOpenCommandTest, AddressCannotEndItsArgumentEarly)
{
    const QString command = QStringLiteral(R"("C:\b.exe" "%1")");
    const QString program = QStringLiteral(R"("C:\b.exe" )");
    const struct {
        const char16_t* address;
        const char* expected; // the argument after the program; empty: refused
    } cases[] = {
        {u"https://maker.example/gr\u00fc\u00df", R"( "https://maker.example/gr%C3%BC%C3%9F")"},
        {u"https://m\u00fcller.example/", R"( "https://xn--mller-kva.example/")"},
        {u"https://maker.example/a\"b", ""},
        {u"https://maker.example/a b", ""},
        {u"https://maker.example/a\\\" -evil", ""},
        {u"https://maker.example/\x01", ""},
        {u"file:///C:/Windows/win.ini", ""},
        {u"--help", ""},
    };
    for (const auto& c : cases) {
        const QString address = QString::fromUtf16(c.address);
        const QString line = BrowserLauncher::HtmlOpenCommandLine(command, address);
        const QString expected = *c.expected ? program + QString::fromLatin1(c.expected) : QString();
        EXPECT_EQ(line, expected) << address.toStdString();
    }
}

} // namespace
