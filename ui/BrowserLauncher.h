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
// there is none or it did not start. Never on the GUI thread (see RegisteredHtmlCommand).
bool StartRegisteredBrowser(const QString& address);
// StartRegisteredBrowser on a worker thread; returns at once.
void StartRegisteredBrowserInBackground(const QString& address);
// Waits up to `deadlineMs` for the work on worker threads to end; false if some still runs.
bool WaitForBackgroundStarts(int deadlineMs);

// Opens `address`: the URL handler, and when that fails the registered program as well, in the
// background. Returns the URL handler's code; the fall-back never changes it, so a failure is
// reported even when the fall-back started a browser. Blocks as long as RunUrlHandler does.
int OpenInBrowser(const QString& address);
// The same without holding up the calling thread: `done` gets the code on the thread of
// `context`, and not at all once `context` is gone. Where the URL handler returns at once,
// `done` runs before this returns.
void OpenInBrowserThen(const QString& address, QObject* context, std::function<void(int)> done);

// Program and arguments that open `address` with a desktop file's `execLine`, by the desktop
// entry rules: the line is split like a command line, then in every argument %u, %U, %f and %F
// become the address (in place, also within an argument such as --url=%u), %% becomes %, and
// any other field code is dropped; an argument made of dropped codes alone goes. A line with no
// place for the address gets it as its last argument. Empty when the line names no program.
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
