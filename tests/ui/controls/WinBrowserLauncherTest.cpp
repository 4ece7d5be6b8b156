// Opening a link on Windows: the shell's failure with its own code, and the fall-back to the open
// command of the ".htm" class, with a stand-in browser that records its arguments.

#include "ui/BrowserLauncher.h"

#include "WinShellMachine.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

namespace {

// Bounds the wait for fall-back starts still running in the background.
constexpr int kBackgroundDeadlineMs = 10000;
const QString kTestClass = QStringLiteral("TarnwickTest.HtmlPage");

// The ".htm" class's program stands in for a shell that cannot open the page: once it is
// started the page is open. Without it the shell's own failure is the answer.
TEST(WinBrowserLauncherTest, HtmlClassOpensThePageWhereTheShellFailsOrTheShellsCodeStands)
{
    const struct {
        const char* what;
        EBrokenHandler broken;
        EHtmlClass htmlClass;
        int code;
    } cases[] = {
        {"handler program gone", EBrokenHandler::MissingProgram, EHtmlClass::StandInBrowser,
         BrowserLauncher::kOpenSucceeded},
        {"no handler command", EBrokenHandler::EmptyCommand, EHtmlClass::StandInBrowser,
         BrowserLauncher::kOpenSucceeded},
        {"handler no program", EBrokenHandler::NotAProgram, EHtmlClass::StandInBrowser,
         BrowserLauncher::kOpenSucceeded},
        {"handler program gone, no class", EBrokenHandler::MissingProgram, EHtmlClass::None, SE_ERR_FNF},
        {"no handler command, no class", EBrokenHandler::EmptyCommand, EHtmlClass::None, SE_ERR_NOASSOC},
        {"handler no program, no class", EBrokenHandler::NotAProgram, EHtmlClass::None, ERROR_BAD_FORMAT},
    };
    // The non-ASCII letters check that the address reaches the class's program percent-encoded as
    // UTF-8: ü becomes %C3%BC and ß becomes %C3%9F.
    const QString page = QStringLiteral("https://maker.example/gr\u00fc\u00dfe?x=1&y=2");
    for (const auto& c : cases) {
        // Each case gets a fresh machine, so its destructor waits out background starts and
        // restores the classes before the next case sets them.
        CBrokenShellWithHtmlClass machine(c.broken, c.htmlClass);
        ASSERT_TRUE(machine.IsSet()) << c.what;
        EXPECT_EQ(BrowserLauncher::OpenInBrowser(page), c.code) << c.what;
        if (c.htmlClass == EHtmlClass::None) {
            // With no class there is no fall-back, so no record file may exist.
            EXPECT_FALSE(machine.BrowserRan()) << c.what;
            continue;
        }
        // One argument, the address as it travels the web; the options after the placeholder gone.
        EXPECT_EQ(machine.WaitForBrowserArguments(),
                  QStringList{QStringLiteral("https://maker.example/gr%C3%BC%C3%9Fe?x=1&y=2")})
            << c.what;
    }
}

TEST(WinBrowserLauncherTest, NoWebAddressReachesTheShellOrTheHtmlClass)
{
    CBrokenShellWithHtmlClass machine;
    ASSERT_TRUE(machine.IsSet());
    // A local file, a program path, an option-like string and an empty string are all not web
    // addresses, and each is expected to give SE_ERR_FNF.
    for (const char* address : {"file:///C:/windows/win.ini", "C:\\windows\\notepad.exe", "-h", ""})
        EXPECT_EQ(BrowserLauncher::OpenInBrowser(QString::fromLatin1(address)), SE_ERR_FNF) << address;
    // Background starts are waited out first, so a record from a start that should not have
    // happened would be seen.
    BrowserLauncher::WaitForBackgroundStarts(kBackgroundDeadlineMs);
    EXPECT_FALSE(machine.BrowserRan());
}

TEST(WinBrowserLauncherTest, RegisteredCommandIsReadWithinItsValue)
{
    const QString command = QStringLiteral("\"C:\\Browser\\browser.exe\" \"%1\"");
    const QByteArray terminated = RegText(command);
    // chopped(2) drops the two-byte UTF-16 terminator; the launcher must still read the whole
    // command from such a value.
    const QByteArray unterminated = terminated.chopped(2);
    // A class name of 129 characters is expected to be read; one of 130 is expected to give no
    // command.
    const QString longestClass(129, QLatin1Char('c'));
    const struct {
        const char* what;
        QString fileClass;
        QByteArray data;
        DWORD type;
        QString expected;
    } cases[] = {
        {"terminated text", kTestClass, terminated, REG_SZ, command},
        {"text without its terminator", kTestClass, unterminated, REG_SZ, command},
        {"odd number of bytes", kTestClass, unterminated + 'x', REG_SZ, command},
        {"expandable text", kTestClass, RegText(QStringLiteral("%SystemRoot%\\b.exe \"%1\"")),
         REG_EXPAND_SZ, qEnvironmentVariable("SystemRoot") + QStringLiteral("\\b.exe \"%1\"")},
        {"number instead of text", kTestClass, QByteArray(4, '\1'), REG_DWORD, QString()},
        {"longest class name", longestClass, terminated, REG_SZ, command},
        {"class name too long", longestClass + QLatin1Char('c'), terminated, REG_SZ, QString()},
    };
    // Each case sets its own .htm and open-command values, which are put back at the end of the
    // iteration before the next case sets its own.
    for (const auto& c : cases) {
        const CClassesValue htm(QStringLiteral(".htm"), c.fileClass);
        const CClassesValue open(c.fileClass + QStringLiteral("\\shell\\open\\command"), c.data, c.type);
        ASSERT_TRUE(htm.IsSet() && open.IsSet()) << c.what;
        EXPECT_EQ(BrowserLauncher::RegisteredHtmlCommand(), c.expected) << c.what;
    }
    // Only .htm is set here. The loop's values deleted the test class keys they created, so the
    // lookup meets a class with no open command and expects an empty result.
    const CClassesValue htm(QStringLiteral(".htm"), kTestClass);
    EXPECT_EQ(BrowserLauncher::RegisteredHtmlCommand(), QString()) << "a class without an open command";
}

} // namespace
