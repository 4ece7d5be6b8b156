#pragma once
#include <QString>
#include <QStringList>

// Opening a web page on the desktop: the desktop's URL handler first, then the program the
// desktop registers for HTML pages. Results follow the shell's convention: above 32 is success.
namespace BrowserLauncher {

inline constexpr int kOpenSucceeded = 33;
inline constexpr int kFileNotFound = 2; // no handler program, it did not start, or not a web address

// Starts `xdg-open <address>` (found on PATH, no shell) detached and returns at once:
// kOpenSucceeded when it started, kFileNotFound when there is none or it could not be started.
// What the handler does afterwards is its own affair; nothing waits for it.
int RunUrlHandler(const QString& address);

// The Exec line of the desktop file registered for text/html; empty when there is none. Asks
// xdg-mime and waits for its answer: never call this on the GUI thread.
QString RegisteredHtmlCommand();

// Program and arguments that open `address` with `execLine`, by the desktop entry rules: the
// line is split like a command line, then in every argument %u, %U, %f and %F become the
// address (in place, also within an argument such as --url=%u), %% becomes %, and any other
// field code is dropped; an argument made of dropped codes alone goes. A line with no place for
// the address gets it as its last argument. Empty when the line names no program.
QStringList BrowserCommandFor(const QString& execLine, const QString& address);

// Splits a command line at blanks; double quotes group, and inside them a backslash escapes
// the next character.
QStringList SplitCommandLine(const QString& commandLine);

// Starts the registered HTML program detached; false when there is none or it did not start.
// Waits for the desktop's answer (RegisteredHtmlCommand): never call this on the GUI thread.
bool StartRegisteredBrowser(const QString& address);

// StartRegisteredBrowser on a worker thread; returns at once.
void StartRegisteredBrowserInBackground(const QString& address);
// Waits up to `deadlineMs` for the background starts to end; false if some still run.
bool WaitForBackgroundStarts(int deadlineMs);

} // namespace BrowserLauncher
