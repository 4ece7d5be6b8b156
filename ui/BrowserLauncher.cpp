#include "ui/BrowserLauncher.h"

#include "webcheck/WebAddress.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

namespace BrowserLauncher {
namespace {

// The field codes that stand for what is opened. A web address is no local file, but a program
// registered for HTML pages with %f or %F takes the address there all the same.
bool StandsForTheAddress(QChar code)
{
    return code == u'u' || code == u'U' || code == u'f' || code == u'F';
}

// One character of a command line's argument, and whether it stood inside double quotes.
struct SArgumentChar {
    QChar ch;
    bool quoted = false;
};
using SplitArgument = QList<SArgumentChar>;

// Splits at blanks outside quotes; double quotes group, and inside them a backslash escapes the
// next character. `""` is an empty argument of its own.
QList<SplitArgument> SplitKeepingQuotes(const QString& commandLine)
{
    QList<SplitArgument> arguments;
    SplitArgument current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < commandLine.size())
                current.append({commandLine[++i], true});
            else if (c == u'"')
                inQuotes = false;
            else
                current.append({c, true});
        } else if (c == u'"') {
            inQuotes = true;
            hasArgument = true;
        } else if (c.isSpace()) {
            if (hasArgument)
                arguments << current;
            current.clear();
            hasArgument = false;
        } else {
            current.append({c, false});
            hasArgument = true;
        }
    }
    if (hasArgument)
        arguments << current;
    return arguments;
}

// One argument with its field codes expanded: the address in place of %u, %U, %f and %F, '%'
// for %%, nothing for any other code (%i, %c and %k have nothing to stand for here) or for a
// '%' that ends the argument. The address is put in as it is and never scanned for codes.
// Inside quotes only %% may stand: any other code there refuses the whole line (nullopt), since
// what the program does with a quoted text (a shell's -c, say) is not known here.
std::optional<QString> ExpandFieldCodes(const SplitArgument& argument, const QString& address,
                                        bool& addressPlaced)
{
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i].ch != u'%') {
            expanded += argument[i].ch;
            continue;
        }
        const bool percentQuoted = argument[i].quoted;
        if (++i == argument.size()) {
            if (percentQuoted)
                return std::nullopt;
            break;
        }
        const QChar code = argument[i].ch;
        if (code == u'%') {
            expanded += u'%';
        } else if (percentQuoted || argument[i].quoted) {
            return std::nullopt;
        } else if (StandsForTheAddress(code)) {
            expanded += address;
            addressPlaced = true;
        }
    }
    return expanded;
}

// What an http(s) address may hold once encoded: letters, digits, the unreserved marks, the
// delimiters of its parts and the '%' of an escape. No blank, quote, backslash, angle bracket,
// control or non-ASCII character is among them.
bool IsWebAddressCharacter(QChar ch)
{
    static const QString kMarks = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           kMarks.contains(ch);
}

} // namespace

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
    // The registered program stands in for a handler that could not be started: once it runs,
    // the page is open.
    return StartRegisteredBrowser(address) ? kOpenSucceeded : result;
}

void RunOnWorkerThen(std::function<int()> work, QObject* context, std::function<void(int)> done)
{
    // The watcher goes with `context`, and with it the delivery of the code.
    auto* watcher = new QFutureWatcher<int>(context);
    QObject::connect(watcher, &QFutureWatcher<int>::finished, context,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    auto promise = std::make_shared<QPromise<int>>();
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
}

QString EncodedWebAddress(const QString& address)
{
    if (!IsWebAddress(address))
        return {};
    // Non-ASCII letters, quotes, blanks and backslashes all become %XX; the host is punycode.
    const QString encoded = QString::fromLatin1(QUrl(address, QUrl::StrictMode).toEncoded());
    if (encoded.isEmpty() || !std::all_of(encoded.cbegin(), encoded.cend(), IsWebAddressCharacter))
        return {};
    return encoded;
}

QStringList SplitCommandLine(const QString& commandLine)
{
    QStringList arguments;
    for (const SplitArgument& argument : SplitKeepingQuotes(commandLine)) {
        QString text;
        for (const SArgumentChar& c : argument)
            text += c.ch;
        arguments << text;
    }
    return arguments;
}

QStringList BrowserCommandFor(const QString& execLine, const QString& address)
{
    QStringList command;
    bool addressPlaced = false;
    for (const SplitArgument& argument : SplitKeepingQuotes(execLine)) {
        bool placedHere = false;
        const std::optional<QString> expanded = ExpandFieldCodes(argument, address, placedHere);
        if (!expanded)
            return {};
        // The program itself never comes from the address.
        if (placedHere && command.isEmpty())
            return {};
        addressPlaced = addressPlaced || placedHere;
        // An argument made only of codes that stand for nothing goes altogether.
        if (expanded->isEmpty() && !argument.isEmpty())
            continue;
        command << *expanded;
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
    // Nothing an encoded address holds ends a quoted argument of a Windows command line early:
    // no quote, backslash, blank or control character.
    const QString encoded = EncodedWebAddress(address);
    if (encoded.isEmpty())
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
