#pragma once
#include <QString>
#include <QStringList>

// Opening a web page on the desktop: the desktop's URL handler first, then the program the
// desktop registers for HTML pages. Results follow the shell's convention: above 32 is success.
namespace BrowserLauncher {

inline constexpr int kOpenSucceeded = 33;
inline constexpr int kFileNotFound = 2;  // no handler program, or not a web address
inline constexpr int kNoAssociation = 31; // the handler ran but could not open the page

// Only http and https addresses with a host are ever handed to another program.
bool IsWebAddress(const QString& address);

// Runs `xdg-open <address>` (found on PATH, no shell) and maps its exit status to a result.
int RunUrlHandler(const QString& address);

// The Exec line of the desktop file registered for text/html; empty when there is none.
QString RegisteredHtmlCommand();

// Program and arguments that open `address` with `execLine`: the line is cut at its
// %u/%U/%f/%F placeholder (quoted or not), split like a command line and the address added as
// the last argument. Empty when the line names no program.
QStringList BrowserCommandFor(const QString& execLine, const QString& address);

// Splits a command line at blanks; double quotes group, and inside them a backslash escapes
// the next character.
QStringList SplitCommandLine(const QString& commandLine);

// Starts the registered HTML program detached; false when there is none or it did not start.
bool StartRegisteredBrowser(const QString& address);

} // namespace BrowserLauncher
