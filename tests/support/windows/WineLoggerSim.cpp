#include "WineLoggerSim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <windows.h>

namespace {

constexpr int kStartLimitMs = 10000;
constexpr int kEndLimitMs = 10000;
constexpr unsigned long kPollPauseMs = 10;
// How long ln and rm, started without a handle to wait on, may take to show their effect.
constexpr int kLinkLimitMs = 5000;

// Runs the simulator ("$@") with its output in files, notes its process id, waits for it, and
// then takes its COM link away: a simulator that is killed cannot do that itself, and a link
// left behind would point at whatever pseudo-terminal gets its number next. Only a simulator
// that came up owned the link; one that failed to start may have met someone else's.
const char kWrapperScript[] =
    "exec 2>/dev/null\n" // the shell's own words about a killed simulator
    "\"$@\" > \"$TW_SIM_OUT\" 2> \"$TW_SIM_ERR\" &\n"
    "sim=$!\n"
    "echo $sim > \"$TW_SIM_PID.new\" && mv \"$TW_SIM_PID.new\" \"$TW_SIM_PID\"\n"
    "wait $sim\n"
    "status=$?\n"
    "[ -s \"$TW_SIM_OUT\" ] && rm -f \"$TW_SIM_LINK\"\n"
    "echo $status > \"$TW_SIM_ENDED.new\" && mv \"$TW_SIM_ENDED.new\" \"$TW_SIM_ENDED\"\n";

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool RunningUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

QString WinePrefixUnixPath()
{
    // Wine hands the Unix environment on to its programs, these two variables among it.
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix;
    const QString home = qEnvironmentVariable("HOME");
    return home.startsWith(QLatin1Char('/')) ? home + QStringLiteral("/.wine") : QString();
}

QString UnixPathOfWindowsPath(const QString& windowsPath, const QString& winePrefix)
{
    QString path = QDir::fromNativeSeparators(windowsPath);
    if (path.size() < 2 || !path.at(0).isLetter() || path.at(1) != QLatin1Char(':'))
        return {};
    const QString drive = path.left(2).toLower();
    path = path.mid(2);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return winePrefix + QStringLiteral("/dosdevices/") + drive + path;
}

QString WindowsPathOfUnixPath(const QString& unixPath)
{
    return QStringLiteral("Z:") + unixPath;
}

CWineLoggerSim::CWineLoggerSim(QString programUnixPath) : m_strProgram(std::move(programUnixPath)) {}

CWineLoggerSim::~CWineLoggerSim()
{
    if (m_bStarted && !HasEnded() && !Stop())
        Kill();
}

QString CWineLoggerSim::FilePath(const char* name) const
{
    return m_home.filePath(QString::fromLatin1(name));
}

bool CWineLoggerSim::Start(int comNumber, const QStringList& arguments, QString& error)
{
    const QString prefix = WinePrefixUnixPath();
    const QString homeUnix = UnixPathOfWindowsPath(m_home.path(), prefix);
    if (!m_home.isValid() || prefix.isEmpty() || homeUnix.isEmpty()) {
        error = QStringLiteral("no temporary folder reachable from Linux (prefix %1)").arg(prefix);
        return false;
    }
    const QString dosdevices = prefix + QStringLiteral("/dosdevices");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A configuration home of its own: the simulator's port directory entry stays out of the
    // user's, and a killed simulator's entry goes with the folder.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homeUnix);
    environment.insert(QStringLiteral("TW_SIM_OUT"), homeUnix + QStringLiteral("/out"));
    environment.insert(QStringLiteral("TW_SIM_ERR"), homeUnix + QStringLiteral("/err"));
    environment.insert(QStringLiteral("TW_SIM_PID"), homeUnix + QStringLiteral("/pid"));
    environment.insert(QStringLiteral("TW_SIM_ENDED"), homeUnix + QStringLiteral("/ended"));
    environment.insert(QStringLiteral("TW_SIM_LINK"), dosdevices + QStringLiteral("/com%1").arg(comNumber));

    QProcess wrapper;
    wrapper.setProcessEnvironment(environment);
    wrapper.setProgram(QStringLiteral("/bin/sh"));
    wrapper.setArguments(QStringList{QStringLiteral("-c"), QString::fromLatin1(kWrapperScript),
                                     QStringLiteral("sh"), m_strProgram, QStringLiteral("--port"),
                                     QString::number(comNumber), QStringLiteral("--dosdevices"),
                                     dosdevices, QStringLiteral("--quiet")}
                         + arguments);
    if (!wrapper.startDetached()) {
        error = QStringLiteral("the simulator did not start: %1").arg(wrapper.errorString());
        return false;
    }
    m_bStarted = true;

    const QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired()) {
        const QByteArray out = ReadWholeFile(FilePath("out"));
        if (out.endsWith('\n')) {
            const QList<QByteArray> fields = out.trimmed().split(' ');
            m_strPid = QString::fromLatin1(ReadWholeFile(FilePath("pid")).trimmed());
            if (fields.size() == 2 && fields[0] == "COM" + QByteArray::number(comNumber) && !m_strPid.isEmpty()) {
                m_strDevicePath = QString::fromLocal8Bit(fields[1]);
                return true;
            }
            error = QStringLiteral("unexpected ready line: %1").arg(QString::fromLocal8Bit(out));
            return false;
        }
        if (HasEnded()) {
            error = QStringLiteral("the simulator ended: %1").arg(QString::fromLocal8Bit(ReadWholeFile(FilePath("err"))));
            return false;
        }
        QThread::msleep(kPollPauseMs);
    }
    error = QStringLiteral("the simulator printed no ready line");
    return false;
}

bool CWineLoggerSim::HasEnded() const
{
    return QFile::exists(FilePath("ended"));
}

bool CWineLoggerSim::Signal(const char* signalName)
{
    if (!m_bStarted || m_strPid.isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("/bin/kill"),
                                   QStringList{QStringLiteral("-%1").arg(QLatin1StringView(signalName)), m_strPid});
}

bool CWineLoggerSim::WaitForEnd()
{
    const QDeadlineTimer deadline(kEndLimitMs);
    while (!HasEnded()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollPauseMs);
    }
    return true;
}

bool CWineLoggerSim::Stop()
{
    return Signal("TERM") && WaitForEnd();
}

bool CWineLoggerSim::Kill()
{
    return Signal("KILL") && WaitForEnd();
}

namespace {

// Whether a Windows program sees `unixPath`, a link whose target exists. Wine answers no
// question about a single file behind a link to a device, but lists it in its folder.
bool VisibleFromWindows(const QString& unixPath)
{
    const QFileInfo entry(WindowsPathOfUnixPath(unixPath));
    return entry.dir()
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .contains(entry.fileName(), Qt::CaseInsensitive);
}

bool WaitUntilVisible(const QString& unixPath, bool visible)
{
    const QDeadlineTimer deadline(kLinkLimitMs);
    while (VisibleFromWindows(unixPath) != visible) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollPauseMs);
    }
    return true;
}

} // namespace

CWineComLink::CWineComLink(int comNumber, const QString& targetUnixPath)
{
    const QString prefix = WinePrefixUnixPath();
    if (prefix.isEmpty())
        return;
    m_strLink = prefix + QStringLiteral("/dosdevices/com%1").arg(comNumber);
    m_bValid = QProcess::startDetached(QStringLiteral("/bin/ln"),
                                       QStringList{QStringLiteral("-sfn"), targetUnixPath, m_strLink})
        && WaitUntilVisible(m_strLink, true);
}

CWineComLink::~CWineComLink()
{
    if (m_strLink.isEmpty())
        return;
    if (QProcess::startDetached(QStringLiteral("/bin/rm"), QStringList{QStringLiteral("-f"), m_strLink}))
        WaitUntilVisible(m_strLink, false);
}
