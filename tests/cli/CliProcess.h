/*
 * Test helpers that run the real programs as child processes inside a throwaway home. CCliHome
 * makes a temporary directory with config and run folders, and an environment that points the XDG
 * config and runtime folders there and points TARNWICK_VERSION_URL at a file path inside the home.
 * CSimLogger and RunCli both launch with that environment, so a port the simulator registers is
 * found by a front end run from the same home. CSimLogger reads the simulator's first output line
 * as its COM name and device path, and Stop returns the report the simulator wrote. RunCli waits
 * for the front end to end and collects its exit code and both output streams.
 */
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The real programs in real time, each run in a private home: its own settings, port
// directory and runtime folder, and a version-file address that never leaves the machine.
class CCliHome {
public:
    // Wait limit in ms for a simulator to print its first line and, in Stop, to end after
    // terminate before it is killed.
    static constexpr int kStartTimeoutMs = 10000;

    CCliHome()
    {
        QDir().mkpath(ConfigHome());
        QDir().mkpath(m_home.filePath(QStringLiteral("run")));
        // Starts from the whole system environment, so PATH and other variables still reach the
        // children; only the three entries below are overridden.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("TARNWICK_VERSION_URL"),
                   QStringLiteral("file://") + FilePath(QStringLiteral("no-version-file.xml")));
    }

    QString ConfigHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString FilePath(const QString& name) const { return m_home.filePath(name); }

    QProcessEnvironment env;

private:
    QTemporaryDir m_home;
};

// One simulated logger, registered in the home's port directory.
class CSimLogger {
public:
    // The arguments are taken by value because --quiet and --report are appended to this copy.
    CSimLogger(const CCliHome& home, QStringList arguments)
        : m_reportPath(home.FilePath(QStringLiteral("sim-report.txt")))
    {
        m_process.setProcessEnvironment(home.env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(SIM_PROGRAM_PATH),
                        arguments << QStringLiteral("--quiet") << QStringLiteral("--report")
                                  << m_reportPath);
        // Stops when a whole line is buffered, or when waitForReadyRead fails on the 10 s timeout
        // or on the process ending; a missing or partial line then fails the size check below.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(CCliHome::kStartTimeoutMs)) {
        }
        const QStringList ready = QString::fromUtf8(m_process.readLine()).trimmed().split(QLatin1Char(' '));
        // A line such as "COM207 <device>" gives comName "COM207"; any other shape leaves both
        // fields empty, so Ready() is false.
        if (ready.size() == 2) {
            comName = ready[0];
            devicePath = ready[1];
        }
    }
    ~CSimLogger() { Stop(); }

    bool Ready() const { return !devicePath.isEmpty(); }

    // Stops the simulator and returns its summary ("key=value" lines).
    QByteArray Stop()
    {
        // Terminates, waits up to kStartTimeoutMs, then kills. The report is read even when the
        // process never ran; with no report file the result is empty.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(CCliHome::kStartTimeoutMs)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
        QFile report(m_reportPath);
        return report.open(QIODevice::ReadOnly) ? report.readAll() : QByteArray();
    }

    QString comName;
    QString devicePath;

private:
    QString m_reportPath;
    QProcess m_process;
};

struct SCliRun {
    // Stays -1 when the run timed out or the program crashed.
    int exitCode = -1;
    QString out;
    QString err;
};

inline constexpr int kCliRunTimeoutMs = 60000;

// Runs tarnwick-cli with standard input a pipe that is closed at once (no terminal).
inline SCliRun RunCli(const CCliHome& home, const QStringList& arguments,
                      const QString& program = QStringLiteral(CLI_PROGRAM_PATH))
{
    QProcess process;
    process.setProcessEnvironment(home.env);
    process.start(program, arguments);
    // Closing the write end at once gives the program end of input immediately, so it cannot wait
    // on standard input.
    process.closeWriteChannel();
    SCliRun run;
    if (!process.waitForFinished(kCliRunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tarnwick-cli did not end";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
