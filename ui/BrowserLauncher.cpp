#include "ui/BrowserLauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace BrowserLauncher {
namespace {

// xdg-open normally hands the page to a running browser and returns at once; a handler that
// keeps running past this is taken as having opened the page and is left to run.
constexpr int kUrlHandlerDeadlineMs = 10000;
constexpr int kMimeQueryDeadlineMs = 5000;
// The registered command ends with the address. No real page address comes near this length;
// anything longer is refused rather than handed to another program.
constexpr qsizetype kMaxFallbackAddressLength = 2048;

const QStringList kPlaceholders = {QStringLiteral("%u"), QStringLiteral("%U"),
                                   QStringLiteral("%f"), QStringLiteral("%F")};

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

// Where the command is cut: at the quoted placeholder if there is one, else at the bare one.
qsizetype PlaceholderPosition(const QString& execLine)
{
    qsizetype cut = -1;
    auto earliest = [&](const QString& token) {
        const qsizetype at = execLine.indexOf(token);
        if (at >= 0 && (cut < 0 || at < cut))
            cut = at;
    };
    for (const QString& placeholder : kPlaceholders)
        earliest(QLatin1Char('"') + placeholder + QLatin1Char('"'));
    if (cut >= 0)
        return cut;
    for (const QString& placeholder : kPlaceholders)
        earliest(placeholder);
    return cut;
}

bool IsFieldCode(const QString& argument)
{
    return argument.size() == 2 && argument[0] == QLatin1Char('%') && argument[1].isLetter();
}

} // namespace

bool IsWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

int RunUrlHandler(const QString& address)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return kFileNotFound;
    auto* handler = new QProcess;
    // Its messages are of no use here, and an unread pipe could stall a long-running handler.
    handler->setStandardOutputFile(QProcess::nullDevice());
    handler->setStandardErrorFile(QProcess::nullDevice());
    handler->start(xdgOpen, {address});
    if (!handler->waitForStarted()) {
        delete handler;
        return kFileNotFound;
    }
    if (!handler->waitForFinished(kUrlHandlerDeadlineMs)) {
        // Still running: let it finish on its own and tidy up then, without killing it.
        QObject::connect(handler, &QProcess::finished, handler, &QObject::deleteLater);
        return kOpenSucceeded;
    }
    const bool opened = handler->exitStatus() == QProcess::NormalExit && handler->exitCode() == 0;
    delete handler;
    return opened ? kOpenSucceeded : kNoAssociation;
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
    const qsizetype cut = PlaceholderPosition(execLine);
    QStringList command = SplitCommandLine(cut >= 0 ? execLine.left(cut) : execLine);
    // Other field codes before the placeholder (%i, %c, %k) have nothing to stand for here.
    command.removeIf(IsFieldCode);
    if (command.isEmpty())
        return {};
    // The address goes in as one argument of its own: it is never split or interpreted.
    command << address;
    return command;
}

bool StartRegisteredBrowser(const QString& address)
{
    if (!IsWebAddress(address) || address.size() > kMaxFallbackAddressLength)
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

} // namespace BrowserLauncher
