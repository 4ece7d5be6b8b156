/*
 * Tests the Linux side of the browser launcher against a CStubDesktop. They cover which addresses
 * count as web addresses, how a desktop file's Exec line and a plain command line are split, and
 * how xdg-open's exit status maps to a result code. They also cover starting the browser that
 * xdg-mime registers for text/html, through its desktop file. Each test that runs programs makes
 * its own stub desktop, so only its stubs are on PATH and only its desktop files can be found.
 */
#include "ui/BrowserLauncher.h"

#include "StubPrograms.h"

#include <gtest/gtest.h>

namespace {

constexpr int kDetachedStartDeadlineMs = 5000;
const QString kPage = QStringLiteral("https://maker.example/download?x=1&y=2");

TEST(BrowserLauncherTest, OnlyHttpAndHttpsAddressesCount)
{
    // Scheme matching ignores case, and a scheme with nothing after it is not an address.
    const struct {
        const char* address;
        bool web;
    } cases[] = {
        {"https://maker.example/download", true},
        {"HTTP://maker.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://maker.example/", false},
        {"https://", false},
        {"--help", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserLauncher::IsWebAddress(QString::fromLatin1(c.address)), c.web)
            << c.address;
}

TEST(BrowserLauncherTest, RegisteredCommandIsCutAtItsPlaceholder)
{
    // Everything from the first field code on is dropped and the page takes its place. With no
    // field code the page is appended, and a command that is only a field code, or is empty, gives
    // no command at all.
    const struct {
        const char* exec;
        QStringList expected;
    } cases[] = {
        {"/opt/fb/browser %U --new-window", {"/opt/fb/browser", kPage}},
        {"browser --private \"%u\" --new-window", {"browser", "--private", kPage}},
        {"\"/my apps/browser\" -x %f", {"/my apps/browser", "-x", kPage}},
        {"browser --name %c %F", {"browser", "--name", kPage}},
        {"browser --flag", {"browser", "--flag", kPage}},
        {"%U", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserLauncher::BrowserCommandFor(QString::fromLatin1(c.exec), kPage),
                  c.expected)
            << c.exec;
}

TEST(BrowserLauncherTest, CommandLineSplitsAtBlanksOutsideQuotes)
{
    // Quotes group blanks and may sit inside a word, so f"g h"i gives fg hi. A backslash before a
    // quote gives a literal quote, and an empty pair gives an empty argument.
    EXPECT_EQ(BrowserLauncher::SplitCommandLine(R"(  a "b c"  "d\"e" f"g h"i "")"),
              (QStringList{"a", "b c", "d\"e", "fg hi", ""}));
}

TEST(BrowserLauncherTest, UrlHandlerExitStatusGivesTheResult)
{
    CStubDesktop desktop;
    // With no xdg-open on PATH the result is kFileNotFound.
    EXPECT_EQ(BrowserLauncher::RunUrlHandler(kPage), BrowserLauncher::kFileNotFound);

    desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 0);
    EXPECT_EQ(BrowserLauncher::RunUrlHandler(kPage), BrowserLauncher::kOpenSucceeded);
    EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("xdg-open")), QStringList{kPage});

    // Rewriting the stub changes its exit status; exit 4 is expected to map to kNoAssociation.
    desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 4);
    EXPECT_EQ(BrowserLauncher::RunUrlHandler(kPage), BrowserLauncher::kNoAssociation);
}

TEST(BrowserLauncherTest, StartsTheEntryOfTheRegisteredDesktopFile)
{
    CStubDesktop desktop;
    const QString browser = desktop.AddRecordingProgram(QStringLiteral("fakebrowser"), 0);
    desktop.AddXdgMime(QStringLiteral("fakebrowser.desktop"));
    desktop.AddDesktopFile(QStringLiteral("fakebrowser.desktop"),
                           QStringLiteral("[Desktop Entry]\nType=Application\n"
                                          "Exec=%1 --private-window %U --new-window\n"
                                          "[Desktop Action other]\nExec=%1 --other %U\n")
                               .arg(browser));

    // Only the [Desktop Entry] Exec line is used, not the action's, and the option after %U is
    // dropped.
    ASSERT_TRUE(BrowserLauncher::StartRegisteredBrowser(kPage));
    // The browser starts detached, so the test waits for its record before reading it.
    ASSERT_TRUE(desktop.WaitForRun(QStringLiteral("fakebrowser"), kDetachedStartDeadlineMs));
    EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("fakebrowser")),
              (QStringList{"--private-window", kPage}));
}

TEST(BrowserLauncherTest, NoRegisteredProgramOrOverlongAddressStartsNothing)
{
    CStubDesktop desktop;
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(kPage)); // no xdg-mime at all

    const QString browser = desktop.AddRecordingProgram(QStringLiteral("fakebrowser"), 0);
    // xdg-mime names a desktop file that does not exist.
    desktop.AddXdgMime(QStringLiteral("missing.desktop"));
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(kPage));

    desktop.AddXdgMime(QStringLiteral("fakebrowser.desktop"));
    desktop.AddDesktopFile(QStringLiteral("fakebrowser.desktop"),
                           QStringLiteral("[Desktop Entry]\nExec=%1 %u\n").arg(browser));
    // Even with a valid registered browser, the overlong address and the file address must start
    // nothing.
    const QString overlong = QStringLiteral("https://maker.example/") + QString(5000, 'a');
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(overlong));
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(QStringLiteral("file:///etc/passwd")));
}

} // namespace
