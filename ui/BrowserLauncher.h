#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Opening a web page in the system's browser: the system's URL handler first (xdg-open on a
// desktop, the shell's ShellExecuteW on Windows), then the program the system registers for
// HTML pages (the desktop file for text/html; the open command of the ".htm" class). Results
// follow the shell's convention: above 32 is success, 32 or less the shell's error code. Only
// web addresses (http and https, IsWebAddress) are ever handed on. Each system's side is in
// Posix/WinBrowserLauncher.cpp; BrowserLauncher.cpp has what they share.
namespace BrowserLauncher {

inline constexpr int kOpenSucceeded = 33;
inline constexpr int kFileNotFound = 2; // no handler, it did not start, or not a web address

// Hands `address` to the system's URL handler and returns its result code. On a desktop the
// handler is started detached and this returns at once; the Windows shell may take its time
// (it may wait for the browser's answer): never call this on the GUI thread there.
int RunUrlHandler(const QString& address);

// The command the system registers for HTML pages: a desktop file's Exec line, or the open
// command line of the ".htm" class; empty when there is none. May wait for the desktop's answer:
// never call this on the GUI thread.
QString RegisteredHtmlCommand();

// Starts the program registered for HTML pages on `address` without waiting for it; false when
// there is none, it did not start, or the address is no web address. Never on the GUI thread
// (see RegisteredHtmlCommand).
bool StartRegisteredBrowser(const QString& address);
// Waits up to `deadlineMs` for the work on worker threads to end; false if some still runs.
bool WaitForBackgroundStarts(int deadlineMs);

// Opens `address`: the URL handler, and when that cannot be started, the registered program in
// its place. Returns the URL handler's code, or kOpenSucceeded when the registered program was
// started instead: only an address no handler could be started for is a failure. May wait for
// the desktop's or the shell's answer: never on the GUI thread.
int OpenInBrowser(const QString& address);
// The same without holding up the calling thread: `done` gets the code on the thread of
// `context`, and not at all once `context` is gone. Where the URL handler starts at once,
// `done` runs before this returns.
void OpenInBrowserThen(const QString& address, QObject* context, std::function<void(int)> done);
// Runs `work` on a worker thread; `done` gets its code on the thread of `context`, and not at
// all once `context` is gone.
void RunOnWorkerThen(std::function<int()> work, QObject* context, std::function<void(int)> done);

// `address` as it travels the web: non-ASCII letters, blanks, quotes, backslashes and the like
// percent-encoded, the host in its ASCII form. Empty when it is no web address (IsWebAddress),
// or when anything is left that an http(s) address may not hold, so nothing else ever reaches
// another program.
QString EncodedWebAddress(const QString& address);

// Program and arguments that open `address` with a desktop file's `execLine`, by the desktop
// entry rules: the line is split like a command line, then in every argument %u, %U, %f and %F
// become the address (in place, also within an argument such as --url=%u), %% becomes %, and
// any other field code is dropped; an argument made of dropped codes alone goes. A line with no
// place for the address gets it as its last argument. Field codes must not stand inside double
// quotes (a program such as `sh -c "browser %u"` would read the address as code): a line with
// one there, %% aside, is refused. Empty when the line is refused or names no program.
QStringList BrowserCommandFor(const QString& execLine, const QString& address);

// Splits a command line at blanks; double quotes group, and inside them a backslash escapes
// the next character.
QStringList SplitCommandLine(const QString& commandLine);

// The Windows command line that opens `address` with the ".htm" class's `commandLine`: cut at
// the placeholder "%1" (the quoted one first, then a bare one), which goes with everything after
// it, then one blank and the address as one quoted argument; a line without a placeholder is
// kept whole. The address goes in fully percent-encoded, so it holds no quote, blank, backslash
// or control character that could end the argument early. Empty when the address is no web
// address or the line names no program.
QString HtmlOpenCommandLine(const QString& commandLine, const QString& address);

} // namespace BrowserLauncher
