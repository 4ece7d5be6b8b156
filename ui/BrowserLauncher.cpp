#include "ui/BrowserLauncher.h"

#include "webcheck/WebAddress.h"

#include <QThreadPool>
#include <QUrl>

namespace BrowserLauncher {
namespace {

// The field codes that stand for what is opened. A web address is no local file, but a program
// registered for HTML pages with %f or %F takes the address there all the same.
bool StandsForTheAddress(QChar code)
{
    return code == u'u' || code == u'U' || code == u'f' || code == u'F';
}

// One argument with its field codes expanded: the address in place of %u, %U, %f and %F, '%'
// for %%, nothing for any other code (%i, %c and %k have nothing to stand for here) or for a
// '%' that ends the argument. The address is put in as it is and never scanned for codes.
QString ExpandFieldCodes(const QString& argument, const QString& address, bool& addressPlaced)
{
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != u'%') {
            expanded += argument[i];
            continue;
        }
        if (++i == argument.size())
            break;
        const QChar code = argument[i];
        if (code == u'%') {
            expanded += u'%';
        } else if (StandsForTheAddress(code)) {
            expanded += address;
            addressPlaced = true;
        }
    }
    return expanded;
}

// Inside a quoted argument of a Windows command line only a quote ends it, and a backslash
// before a quote escapes the quote; blanks and control characters are no part of an address.
bool FitsInOneQuotedArgument(QStringView encoded)
{
    for (const QChar ch : encoded) {
        if (ch.unicode() <= u' ' || ch.unicode() >= 0x7F || ch == u'"' || ch == u'\\')
            return false;
    }
    return true;
}

} // namespace

void StartRegisteredBrowserInBackground(const QString& address)
{
    QThreadPool::globalInstance()->start([address] { StartRegisteredBrowser(address); });
}

bool WaitForBackgroundStarts(int deadlineMs)
{
    return QThreadPool::globalInstance()->waitForDone(deadlineMs);
}

int OpenInBrowser(const QString& address)
{
    if (!IsWebAddress(address))
        return kFileNotFound;
    const int result = RunUrlHandler(address);
    if (result >= kOpenSucceeded)
        return result;
    // Finding the registered program may mean asking the desktop and waiting for its answer,
    // which the caller's thread must not do.
    StartRegisteredBrowserInBackground(address);
    return result;
}

QStringList SplitCommandLine(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < commandLine.size()) {
                current += commandLine[++i];
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasArgument = true;
        } else if (c.isSpace()) {
            if (hasArgument)
                arguments << current;
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (hasArgument)
        arguments << current;
    return arguments;
}

QStringList BrowserCommandFor(const QString& execLine, const QString& address)
{
    QStringList command;
    bool addressPlaced = false;
    for (const QString& argument : SplitCommandLine(execLine)) {
        bool placedHere = false;
        const QString expanded = ExpandFieldCodes(argument, address, placedHere);
        // The program itself never comes from the address.
        if (placedHere && command.isEmpty())
            return {};
        addressPlaced = addressPlaced || placedHere;
        // An argument made only of codes that stand for nothing goes altogether.
        if (expanded.isEmpty() && !argument.isEmpty())
            continue;
        command << expanded;
    }
    if (command.isEmpty())
        return {};
    // A line without a place for the address gets it as its last argument. Either way it is
    // one argument of the program's: never split or handed to a shell.
    if (!addressPlaced)
        command << address;
    return command;
}

QString HtmlOpenCommandLine(const QString& commandLine, const QString& address)
{
    if (!IsWebAddress(address))
        return {};
    // Non-ASCII letters, quotes, blanks and backslashes all become %XX; the host is punycode.
    const QString encoded = QString::fromLatin1(QUrl(address, QUrl::StrictMode).toEncoded());
    if (encoded.isEmpty() || !FitsInOneQuotedArgument(encoded))
        return {};
    qsizetype placeholder = commandLine.indexOf(QStringLiteral("\"%1\""));
    if (placeholder < 0)
        placeholder = commandLine.indexOf(QStringLiteral("%1"));
    const QString kept = placeholder >= 0 ? commandLine.left(placeholder) : commandLine;
    if (kept.trimmed().isEmpty())
        return {}; // the program itself never comes from the address
    return kept + QStringLiteral(" \"") + encoded + QLatin1Char('"');
}

} // namespace BrowserLauncher
