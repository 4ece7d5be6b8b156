/*
 * Tests for the browser launcher and for IsWebAddress, which decide which addresses count as web
 * addresses, how an address is encoded before it is handed on, how a desktop entry's Exec line
 * becomes an argument list, and how a browser or URL handler is started. The later tests build a
 * fresh CStubDesktop for each case, registering programs and desktop files with it and then
 * reading back whether each program ran and with what arguments. The launcher's functions are
 * static and hold no state, so the cases can run in any order.
 */
#include "ui/BrowserLauncher.h"
#include "webcheck/WebAddress.h"

#include "StubPrograms.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// How long to wait for a detached program's run to show up; kReturnsAtOnceMs bounds only the
// launcher call itself.
constexpr int kDetachedStartDeadlineMs = 5000;
// Starting a program takes milliseconds; the handler used to be waited for up to 10 s.
constexpr qint64 kReturnsAtOnceMs = 2000;
// The query's '&' is a shell separator, so expecting this address back unchanged as one argument
// shows that no shell read it.
const QString kPage = QStringLiteral("https://maker.example/download?x=1&y=2");

TEST(BrowserLauncherTest, OnlyHttpAndHttpsAddressesCount)
{
    // The scheme is matched without regard to case ("HTTP" counts); a bare scheme with no host is
    // refused, and so are blanks, angle brackets, option-like text and the empty string.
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
        {"https://maker.example/<img src=\"/dev/zero\">", false},
        {"https://maker.example/ page", false},
        {"https://maker.example/?n=&lt;b&gt;", true},
        {"--help", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebAddress(QString::fromLatin1(c.address)), c.web)
            << c.address;
}

TEST(BrowserLauncherTest, ExecLineFieldCodesFollowTheDesktopEntryRules)
{
    // A field code inside a longer argument is replaced in place, so the prefix stays in the same
    // argument.
    const QString url = QStringLiteral("--url=") + kPage;
    // An empty expected list means the line is refused. Worked example: in "browser %i %k%x -a%y
    // %u", %i and %k%x expand to nothing and are dropped, "-a%y" keeps only "-a", and %u becomes
    // kPage, giving {"browser", "-a", kPage}. In "--url=\"a b\"%u" the quotes are removed and the
    // address is joined onto "--url=a b".
    const struct {
        const char* exec;
        QStringList expected;
    } cases[] = {
        {"/opt/fb/browser %U --new-window", {"/opt/fb/browser", kPage, "--new-window"}},
        {"\"/my apps/browser\" -x %f", {"/my apps/browser", "-x", kPage}},
        {"browser --name %c %F", {"browser", "--name", kPage}},
        {"browser --url=%u", {"browser", url}},
        {"browser --url=\"a b\"%u", {"browser", "--url=a b" + kPage}},
        // Field codes inside quotes are refused, as the desktop entry rules forbid them there: a
        // shell's -c would read the address as code. %% is a plain percent sign anywhere.
        {"sh -c \"browser %u\"", {}},
        {"browser --private \"%u\" --new-window", {}},
        {"browser \"--url=%U\" -x", {}},
        {"browser \"%i\" %u", {}},
        {"browser \"50%\" %u", {}},
        {"browser %\"u\"", {}},
        {"browser \"--zoom=50%%\" %u", {"browser", "--zoom=50%", kPage}},
        {"flatpak run --file-forwarding org.example.Browser @@u %u @@",
         {"flatpak", "run", "--file-forwarding", "org.example.Browser", "@@u", kPage, "@@"}},
        {"browser --zoom=50%% %u", {"browser", "--zoom=50%", kPage}},
        {"browser %i %k%x -a%y %u", {"browser", "-a", kPage}},
        {"browser \"\" %u", {"browser", "", kPage}},
        // No place for the address: it comes last; a '%' that ends an argument is dropped.
        {"browser --flag 100%", {"browser", "--flag", "100", kPage}},
        {"%U", {}},
        {"%i", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserLauncher::BrowserCommandFor(QString::fromLatin1(c.exec), kPage),
                  c.expected)
            << c.exec;
    // The address goes in as it is: its own percent signs are never read as codes.
    const QString encoded = QStringLiteral("https://maker.example/a%75b%%");
    // The encoded address contains %75 and %%, and it comes back unchanged as the second argument.
    EXPECT_EQ(BrowserLauncher::BrowserCommandFor(QStringLiteral("browser %u"), encoded),
              (QStringList{"browser", encoded}));
}

TEST(BrowserLauncherTest, OnlyWhatAWebAddressMayHoldIsHandedOn)
{
    const struct {
        const char* address;
        // Non-ASCII path and query characters become percent-encoded UTF-8 (ü becomes %C3%BC), and
        // a non-ASCII host becomes its xn-- form. An existing %20 is kept. Quote, backslash, blank
        // and control characters refuse the whole address, while $(...) passes because no shell
        // ever sees it.
        const char* handedOn; // empty: refused
    } cases[] = {
        {"https://maker.example/download?x=1&y=2", "https://maker.example/download?x=1&y=2"},
        {"https://a.example/$(touch$IFS~/pwned)", "https://a.example/$(touch$IFS~/pwned)"},
        {"https://maker.example/gr\u00fc\u00dfe", "https://maker.example/gr%C3%BC%C3%9Fe"},
        {"https://b\u00fccher.example/", "https://xn--bcher-kva.example/"},
        {"https://maker.example/?q=\u65e5\u672c", "https://maker.example/?q=%E6%97%A5%E6%9C%AC"},
        {"https://maker.example/a\"b", ""},
        {"https://maker.example/a\\b", ""},
        {"https://maker.example/a%20b", "https://maker.example/a%20b"},
        {"https://maker.example/ page", ""},
        {"https://maker.example/\x1b]2;x\x07", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserLauncher::EncodedWebAddress(QString::fromUtf8(c.address)),
                  QString::fromLatin1(c.handedOn))
            << c.address;
}

TEST(BrowserLauncherTest, CommandLineSplitsAtBlanksOutsideQuotes)
{
    // Traced: leading blanks are skipped, "b c" stays one argument, \" inside quotes is a literal
    // quote, f"g h"i joins into "fg hi", and "" gives an empty argument.
    EXPECT_EQ(BrowserLauncher::SplitCommandLine(R"(  a "b c"  "d\"e" f"g h"i "")"),
              (QStringList{"a", "b c", "d\"e", "fg hi", ""}));
}

// The handler is started and left to itself: only a failure to start it is a failure, and a
// handler that stays in the foreground does not hold the caller.
TEST(BrowserLauncherTest, UrlHandlerIsStartedWithoutWaitingForIt)
{
    // Missing and unstartable handlers both give kFileNotFound. A handler that exits with code 4
    // or never exits still gives kOpenSucceeded, because only starting the handler decides the
    // result.
    enum class EHandler { Missing, Unstartable, ExitsWithFailure, StaysRunning };
    const struct {
        const char* what;
        EHandler handler;
        int result;
    } cases[] = {
        {"no handler on PATH", EHandler::Missing, BrowserLauncher::kFileNotFound},
        {"handler that cannot be started", EHandler::Unstartable, BrowserLauncher::kFileNotFound},
        {"handler that fails later", EHandler::ExitsWithFailure, BrowserLauncher::kOpenSucceeded},
        {"handler that stays in the foreground", EHandler::StaysRunning, BrowserLauncher::kOpenSucceeded},
    };
    for (const auto& c : cases) {
        CStubDesktop desktop;
        const QString xdgOpen = QStringLiteral("xdg-open");
        if (c.handler == EHandler::Unstartable)
            desktop.AddUnstartableProgram(xdgOpen);
        else if (c.handler == EHandler::ExitsWithFailure)
            desktop.AddRecordingProgram(xdgOpen, 4);
        else if (c.handler == EHandler::StaysRunning)
            desktop.AddLingeringProgram(xdgOpen);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(BrowserLauncher::RunUrlHandler(kPage), c.result) << c.what;
        // Because the lingering handler never exits, this bound shows that the call does not wait
        // for the process.
        EXPECT_LT(elapsed.elapsed(), kReturnsAtOnceMs) << c.what;
        if (c.result == BrowserLauncher::kOpenSucceeded) {
            ASSERT_TRUE(desktop.WaitForRun(xdgOpen, kDetachedStartDeadlineMs)) << c.what;
            // The handler receives exactly one argument, the address.
            EXPECT_EQ(desktop.RecordedArgs(xdgOpen), QStringList{kPage}) << c.what;
        }
    }
}

TEST(BrowserLauncherTest, StartsTheEntryOfTheRegisteredDesktopFile)
{
    CStubDesktop desktop;
    const QString browser = desktop.AddRecordingProgram(QStringLiteral("fakebrowser"), 0);
    desktop.AddXdgMime(QStringLiteral("fakebrowser.desktop"));
    // Only the [Desktop Entry] group's Exec line is used; the action's "--other" line must not
    // appear. %U is replaced by the address where it stands, and the options around it keep their
    // order.
    desktop.AddDesktopFile(QStringLiteral("fakebrowser.desktop"),
                           QStringLiteral("[Desktop Entry]\nType=Application\n"
                                          "Exec=%1 --private-window %U --new-window\n"
                                          "[Desktop Action other]\nExec=%1 --other %U\n")
                               .arg(browser));

    ASSERT_TRUE(BrowserLauncher::StartRegisteredBrowser(kPage));
    ASSERT_TRUE(desktop.WaitForRun(QStringLiteral("fakebrowser"), kDetachedStartDeadlineMs));
    EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("fakebrowser")),
              (QStringList{"--private-window", kPage, "--new-window"}));
}

// The registered program gets the address as one argument, never through a shell: an address
// carrying shell code runs nothing whatever the desktop entry says.
TEST(BrowserLauncherTest, AddressFromTheVersionFileNeverRunsAsCode)
{
    // The $(pwned) would run the recording program "pwned" if a shell ever read this address.
    const QString codeAddress = QStringLiteral("https://a.example/$(pwned)");
    // When the field code is quoted inside a shell's -c argument, the launch is refused and
    // nothing starts. Without a field code, the address is appended as the last argument.
    const struct {
        const char* what;
        const char* exec; // %1: the stand-in browser
        bool started;
        QStringList browserArgs;
    } cases[] = {
        {"field code quoted for a shell", "/bin/sh -c \"%1 %u\"", false, {}},
        {"field code quoted with options", "/bin/sh -c \"%1 --new-window %U\"", false, {}},
        {"plain field code", "%1 %u", true, {codeAddress}},
        {"no field code", "%1 --new-window", true, {"--new-window", codeAddress}},
    };
    for (const auto& c : cases) {
        CStubDesktop desktop;
        const QString browser = desktop.AddRecordingProgram(QStringLiteral("fakebrowser"), 0);
        // What the address's $(...) would run, were it ever read by a shell.
        desktop.AddRecordingProgram(QStringLiteral("pwned"), 0);
        desktop.AddXdgMime(QStringLiteral("fakebrowser.desktop"));
        desktop.AddDesktopFile(QStringLiteral("fakebrowser.desktop"),
                               QStringLiteral("[Desktop Entry]\nExec=") +
                                   QString::fromLatin1(c.exec).arg(browser) + QLatin1Char('\n'));

        EXPECT_EQ(BrowserLauncher::StartRegisteredBrowser(codeAddress), c.started) << c.what;
        if (c.started) {
            ASSERT_TRUE(desktop.WaitForRun(QStringLiteral("fakebrowser"), kDetachedStartDeadlineMs))
                << c.what;
            EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("fakebrowser")), c.browserArgs) << c.what;
        }
        // This check applies to every case, including refused ones, so "pwned" must never have run
        // at all.
        EXPECT_FALSE(desktop.WasRun(QStringLiteral("pwned"))) << c.what;
    }
}

TEST(BrowserLauncherTest, NoRegisteredProgramOrOverlongAddressStartsNothing)
{
    CStubDesktop desktop;
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(kPage)); // no xdg-mime at all

    const QString browser = desktop.AddRecordingProgram(QStringLiteral("fakebrowser"), 0);
    // A registered name with no matching desktop file gives false.
    desktop.AddXdgMime(QStringLiteral("missing.desktop"));
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(kPage));

    desktop.AddXdgMime(QStringLiteral("fakebrowser.desktop"));
    desktop.AddDesktopFile(QStringLiteral("fakebrowser.desktop"),
                           QStringLiteral("[Desktop Entry]\nExec=%1 %u\n").arg(browser));
    // A valid entry now exists, so only the address's length causes this refusal; the file:
    // address after it is refused by its scheme.
    const QString overlong = QStringLiteral("https://maker.example/") + QString(5000, 'a');
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(overlong));
    EXPECT_FALSE(BrowserLauncher::StartRegisteredBrowser(QStringLiteral("file:///etc/passwd")));
}

} // namespace
