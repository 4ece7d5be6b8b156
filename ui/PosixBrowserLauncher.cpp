#include "ui/BrowserLauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace BrowserLauncher {
namespace {

// The desktop's answer to which program shows HTML; asked on a background thread only.
constexpr int kMimeQueryDeadlineMs = 5000;

QString QueryHtmlDesktopFile()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcess query;
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("text/html")});
    // Worker thread only (OpenInBrowserThen's RunOnWorkerThen, or a test): never the GUI thread.
    if (!query.waitForFinished(kMimeQueryDeadlineMs)) {
        query.kill();
        query.waitForFinished(); // worker thread only: reaps the killed query, which ends at once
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

} // namespace

int RunUrlHandler(const QString& address)
{
    // xdg-open hands the address on through shell scripts of the desktop's: only what an
    // address may hold goes in.
    const QString encoded = EncodedWebAddress(address);
    if (encoded.isEmpty())
        return kFileNotFound;
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return kFileNotFound;
    // Started and left to itself: a handler may stay in the foreground as long as the browser it
    // started runs, and a click must not wait for it. Its terminal output is of no use here.
    QProcess handler;
    handler.setProgram(xdgOpen);
    handler.setArguments({encoded});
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

bool StartRegisteredBrowser(const QString& address)
{
    const QString encoded = EncodedWebAddress(address);
    if (encoded.isEmpty())
        return false;
    QStringList command = BrowserCommandFor(RegisteredHtmlCommand(), encoded);
    if (command.isEmpty())
        return false;
    QString program = command.takeFirst();
    if (!QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, command);
}

void OpenInBrowserThen(const QString& address, QObject* context, std::function<void(int)> done)
{
    // The desktop's URL handler is started detached and answers at once. Only when it cannot be
    // started does the registered program's turn come, and finding that may mean waiting for
    // the desktop's answer, which the caller's thread must not.
    const int result = RunUrlHandler(address);
    if (result >= kOpenSucceeded || EncodedWebAddress(address).isEmpty()) {
        done(result);
        return;
    }
    RunOnWorkerThen([address, result] { return StartRegisteredBrowser(address) ? kOpenSucceeded : result; },
                    context, std::move(done));
}

} // namespace BrowserLauncher
