/*
 * Runs the simulator as a child process and reads its results back. Every Start overload ends in
 * the one that takes a full environment. That overload appends a report path, starts the program
 * and blocks until the first stdout line parses as "COM<n> <device>", which fills ComNumber and
 * DevicePath. Stop ends the child with SIGTERM and kills it if it is still running after ten
 * seconds; the destructor calls Stop only while the child runs. ReadReport parses the file the
 * simulator was told to write, so it means something only after the simulator has written it.
 */
#include "LoggerSimProcess.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace {
constexpr int kStartLimitMs = 10000;
constexpr int kStopLimitMs = 10000;
} // namespace

// Example: "COM7 /dev/pts/3\n" is trimmed, the space is found at 4, "7" gives 7 and the path is
// "/dev/pts/3". "COM /x" gives an empty number and "COM0 /x" a zero, and both are rejected. The
// outputs are written only on success.
bool ParseSimReadyLine(const QByteArray& line, int& comNumber, QString& devicePath)
{
    const QByteArray text = line.trimmed();
    const qsizetype space = text.indexOf(' ');
    if (!text.startsWith("COM") || space < 0)
        return false;
    bool ok = false;
    const int number = text.mid(3, space - 3).toInt(&ok);
    const QByteArray path = text.mid(space + 1).trimmed();
    if (!ok || number <= 0 || path.isEmpty())
        return false;
    comNumber = number;
    devicePath = QString::fromLocal8Bit(path);
    return true;
}

CLoggerSimProcess::~CLoggerSimProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        Stop();
}

bool CLoggerSimProcess::Start(const QStringList& arguments, const QString& configHome,
                              const QString& workDirectory, QString& error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return Start(arguments, environment, workDirectory, error);
}

bool CLoggerSimProcess::Start(const QStringList& arguments, const QProcessEnvironment& environment,
                              const QString& workDirectory, QString& error)
{
    m_strReportPath = QDir(workDirectory).filePath(QStringLiteral("sim-report.txt"));
    m_process.setProcessEnvironment(environment);
    // Without KeepErrors the child's stderr goes straight to this process's stderr. Stdout stays
    // captured either way, because the ready line is read from it.
    m_process.setProcessChannelMode(m_bKeepErrors ? QProcess::SeparateChannels
                                                  : QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(SIM_PROGRAM_PATH),
                    arguments + QStringList{QStringLiteral("--report"), m_strReportPath});
    if (!m_process.waitForStarted(kStartLimitMs)) {
        error = QStringLiteral("simulator did not start: %1").arg(m_process.errorString());
        return false;
    }
    // Waits for a whole line, not just for any bytes. Each single wait may take up to the start
    // limit.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kStartLimitMs)) {
            error = QStringLiteral("simulator printed no ready line");
            return false;
        }
    }
    const QByteArray line = m_process.readLine();
    if (!ParseSimReadyLine(line, m_nComNumber, m_strDevicePath)) {
        error = QStringLiteral("unexpected ready line: %1").arg(QString::fromLocal8Bit(line));
        return false;
    }
    return true;
}

bool CLoggerSimProcess::Start(const QStringList& arguments, QString& error)
{
    // Also sets this test process's own environment, so code in it resolves the same port
    // directory as the simulator.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    return Start(arguments, m_home.path(), m_home.path(), error);
}

bool CLoggerSimProcess::Stop()
{
    // The child has already ended, so this reports how it ended instead of signalling again.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopLimitMs)) {
        // The child was still running after SIGTERM and the limit, so it is killed, and the stop
        // counts as a failure whatever exit it would have made.
        m_process.kill();
        m_process.waitForFinished(kStopLimitMs);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QByteArray CLoggerSimProcess::ReadReportText() const
{
    QFile file(m_strReportPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QByteArray, QByteArray> CLoggerSimProcess::ReadReport() const
{
    QMap<QByteArray, QByteArray> values;
    // Only lines with a non-empty key before the first '=' count. "stage=a=b" gives key "stage"
    // and value "a=b", and a repeated key keeps its last value.
    for (const QByteArray& line : ReadReportText().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}
