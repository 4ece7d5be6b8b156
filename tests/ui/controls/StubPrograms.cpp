/*
 * Builds a throwaway desktop for a Linux test of the browser launcher. The constructor makes bin,
 * data/applications and empty folders in a temporary directory, saves the old PATH, XDG_DATA_HOME
 * and XDG_DATA_DIRS, and points those variables at the new folders. The Add methods drop shell
 * scripts into bin or desktop files into the data folder. Each stub writes its arguments into
 * <name>.args next to bin, which WasRun, RecordedArgs and WaitForRun read. The destructor waits
 * for background browser starts, sends SIGTERM to each lingering stub through its pid file, and
 * only then restores the environment.
 */
#include "StubPrograms.h"

#include "ui/BrowserLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

#include <sys/types.h>

namespace {
// How long a lingering stub stays, should its desktop never end it.
constexpr int kLingerSeconds = 300;
// Bounds how long the destructor waits for background starts before PATH goes back; a start still
// running after that could find the machine's real programs.
constexpr int kBackgroundStartsDeadlineMs = 10000;
} // namespace

CStubDesktop::CStubDesktop()
    : m_oldPath(qgetenv("PATH")), m_oldDataHome(qgetenv("XDG_DATA_HOME")),
      m_oldDataDirs(qgetenv("XDG_DATA_DIRS"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
    QDir(m_dir.path()).mkpath(QStringLiteral("empty"));
    // Only the stubs are reachable, so no test ever starts the machine's real browser.
    qputenv("PATH", BinDir().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
    // XDG_DATA_DIRS names an empty folder, so the only desktop files that can be found are those
    // this desktop adds under data/applications.
    qputenv("XDG_DATA_DIRS", (m_dir.path() + QStringLiteral("/empty")).toLocal8Bit());
}

CStubDesktop::~CStubDesktop()
{
    // Waiting comes first, because restoring PATH while a start is still under way would let it
    // reach the real programs.
    BrowserLauncher::WaitForBackgroundStarts(kBackgroundStartsDeadlineMs);
    for (const QString& name : std::as_const(m_lingering)) {
        QFile pidFile(PidFile(name));
        if (pidFile.open(QIODevice::ReadOnly)) {
            // The pid file holds the shell's $$ and a newline, which trimmed() drops. An empty or
            // unreadable file parses to 0 and is skipped, so kill never gets 0 or a negative pid,
            // which would signal a whole process group.
            const pid_t pid = static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
            if (pid > 0)
                ::kill(pid, SIGTERM);
        }
    }
    qputenv("PATH", m_oldPath);
    qputenv("XDG_DATA_HOME", m_oldDataHome);
    qputenv("XDG_DATA_DIRS", m_oldDataDirs);
}

QString CStubDesktop::AddRecordingProgram(const QString& name, int exitCode)
{
    // Builtins only: PATH holds nothing but the stubs. One printf writes the whole record.
    WriteScript(name, QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n"
                                     "exit %2\n")
                          .arg(ArgsFile(name))
                          .arg(exitCode));
    // The full path is returned so a test can write it into a desktop file's Exec line.
    return BinDir() + QLatin1Char('/') + name;
}

QString CStubDesktop::AddLingeringProgram(const QString& name)
{
    m_lingering << name;
    // The pid file first, so the record's appearance means there is a process to end; exec
    // keeps the pid.
    WriteScript(name, QStringLiteral("echo $$ > '%1'\n"
                                     "printf '%s\\n' \"$@\" > '%2'\n"
                                     "exec /bin/sleep %3\n")
                          .arg(PidFile(name), ArgsFile(name))
                          .arg(kLingerSeconds));
    return BinDir() + QLatin1Char('/') + name;
}

void CStubDesktop::AddUnstartableProgram(const QString& name)
{
    // The shebang names a file in the temporary directory that is never created, so starting the
    // script fails even though it is executable.
    WriteScript(name, QStringLiteral("exit 0\n"), m_dir.path() + QStringLiteral("/no-such-shell"));
}

void CStubDesktop::AddXdgMime(const QString& desktopFile)
{
    WriteScript(QStringLiteral("xdg-mime"),
                QStringLiteral("[ \"$1 $2 $3\" = 'query default text/html' ] || exit 1\n"
                               "printf '%s\\n' '%1'\n")
                    .arg(desktopFile));
}

void CStubDesktop::AddDesktopFile(const QString& name, const QString& contents)
{
    QFile file(m_dir.path() + QStringLiteral("/data/applications/") + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents.toUtf8());
}

QString CStubDesktop::ArgsFile(const QString& name) const
{
    return m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".args");
}

bool CStubDesktop::WasRun(const QString& name) const
{
    return QFile::exists(ArgsFile(name));
}

QStringList CStubDesktop::RecordedArgs(const QString& name) const
{
    QFile file(ArgsFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline, and with it any argument that
    // was itself empty.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool CStubDesktop::WaitForRun(const QString& name, int deadlineMs) const
{
    // This waits for a non-empty record rather than for the file to exist. The shell's redirection
    // creates the file before printf fills it, so existence alone could expose an empty record.
    return QTest::qWaitFor([&] { return QFileInfo(ArgsFile(name)).size() > 0; }, deadlineMs);
}

QString CStubDesktop::PidFile(const QString& name) const
{
    return m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".pid");
}

void CStubDesktop::WriteScript(const QString& name, const QString& body, const QString& interpreter)
{
    const QString path = BinDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // An existing stub of the same name is overwritten, so adding xdg-open again with another exit
    // code replaces its behaviour.
    file.write((QStringLiteral("#!") + interpreter + QLatin1Char('\n') + body).toUtf8());
    file.close();
    // Owner-only read, write and execute; without the execute bit the stub could not be run from
    // PATH.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                        QFileDevice::ExeOwner);
}
