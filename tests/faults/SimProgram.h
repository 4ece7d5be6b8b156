#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// The simulator program on its own pseudo-terminal, registered in a port directory of this
// test's own: the directory's configuration home is set for this process too, so the updater
// finds the simulated logger exactly as it finds a real one.
class CSimProgram {
public:
    static constexpr int kStartTimeoutMs = 10000;

    CSimProgram()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }
    ~CSimProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    CSimProgram(const CSimProgram&) = delete;
    CSimProgram& operator=(const CSimProgram&) = delete;

    // Starts it with `arguments` (a report file is added) and waits for its "COM<n> <device>"
    // line. False when it did not come up.
    bool Start(QStringList arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        arguments << QStringLiteral("--quiet") << QStringLiteral("--report") << ReportPath();
        m_process.start(QStringLiteral(SIM_PROGRAM_PATH), arguments);
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kStartTimeoutMs))
                return false;
        }
        return m_process.readLine().startsWith("COM");
    }

    // Stops it as a user would (SIGTERM). True when it ended by itself with exit code 0: it
    // neither crashed nor reported an error of its own.
    bool Stop()
    {
        m_process.terminate();
        return m_process.waitForFinished(kStartTimeoutMs) &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // The key=value report it writes on exit.
    QByteArray Report() const
    {
        QFile file(ReportPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString ReportPath() const { return m_home.filePath(QStringLiteral("sim-report.txt")); }

    QTemporaryDir m_home;
    QProcess m_process;
};
