#include "ui/BrowserLauncher.h"

#include "webcheck/WebAddress.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QThreadPool>

namespace BrowserLauncher {
namespace {

// The desktop's answer to which program shows HTML; asked on a background thread only.
constexpr int kMimeQueryDeadlineMs = 5000;

// The field codes that stand for what is opened. A web address is no local file, but a program
// registered for HTML pages with %f or %F takes the address there all the same.
bool StandsForTheAddress(QChar code)
{
    return code == u'u' || code == u'U' || code == u'f' || code == u'F';
}

QString QueryHtmlDesktopFile()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcess query;
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("text/html")});
    if (!query.waitForFinished(kMimeQueryDeadlineMs)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    const QString name = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // A desktop file id is a plain file name; anything else is not looked up.
    if (!name.endsWith(QStringLiteral(".desktop")) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\n')))
        return {};
    return name;
}

QStringList ApplicationDirs()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");

    QStringList dirs{dataHome + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << dir + QStringLiteral("/applications");
    return dirs;
}

// The Exec value of the [Desktop Entry] group; action groups have Exec lines of their own.
QString ExecLineOf(const QString& desktopFilePath)
{
    QFile file(desktopFilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntryGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntryGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntryGroup && line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5).trimmed();
    }
    return {};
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

} // namespace

int RunUrlHandler(const QString& address)
{
    if (!IsWebAddress(address))
        return kFileNotFound;
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return kFileNotFound;
    // Started and left to itself: a handler may stay in the foreground as long as the browser it
    // started runs, and a click must not wait for it. Its terminal output is of no use here.
    QProcess handler;
    handler.setProgram(xdgOpen);
    handler.setArguments({address});
    handler.setStandardInputFile(QProcess::nullDevice());
    handler.setStandardOutputFile(QProcess::nullDevice());
    handler.setStandardErrorFile(QProcess::nullDevice());
    return handler.startDetached() ? kOpenSucceeded : kFileNotFound;
}

QString RegisteredHtmlCommand()
{
    const QString desktopFile = QueryHtmlDesktopFile();
    if (desktopFile.isEmpty())
        return {};
    for (const QString& dir : ApplicationDirs()) {
        const QString path = dir + QLatin1Char('/') + desktopFile;
        if (QFile::exists(path))
            return ExecLineOf(path);
    }
    return {};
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

bool StartRegisteredBrowser(const QString& address)
{
    if (!IsWebAddress(address))
        return false;
    QStringList command = BrowserCommandFor(RegisteredHtmlCommand(), address);
    if (command.isEmpty())
        return false;
    QString program = command.takeFirst();
    if (!QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, command);
}

void StartRegisteredBrowserInBackground(const QString& address)
{
    QThreadPool::globalInstance()->start([address] { StartRegisteredBrowser(address); });
}

bool WaitForBackgroundStarts(int deadlineMs)
{
    return QThreadPool::globalInstance()->waitForDone(deadlineMs);
}

} // namespace BrowserLauncher
