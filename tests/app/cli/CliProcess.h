#pragma once
#include "LoggerSimProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

// The real programs in real time, each run in a private home: its own settings, port
// directory and runtime folder, and a version-file address that never leaves the machine.
class CCliHome {
public:
    static constexpr int kStartTimeoutMs = 10000;

    CCliHome()
    {
        QDir().mkpath(ConfigHome());
        QDir().mkpath(m_home.filePath(QStringLiteral("run")));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), StateHome());
        // Nothing listens on the discard port: the check fails at once.
        env.insert(QStringLiteral("TARNWICK_VERSION_URL"), QStringLiteral("https://127.0.0.1:9/none.xml"));
    }

    QString ConfigHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString StateHome() const { return m_home.filePath(QStringLiteral("state")); }
    QString ServiceRecordPath() const
    {
        return StateHome() + QStringLiteral("/Orvane Raduvavivov/Tarnwick/updates.jsonl");
    }
    QString Path() const { return m_home.path(); }
    QString FilePath(const QString& name) const { return m_home.filePath(name); }

    QProcessEnvironment env;

private:
    QTemporaryDir m_home;
};

// One simulated logger, registered in the home's port directory.
class CSimLogger {
public:
    CSimLogger(const CCliHome& home, QStringList arguments)
    {
        QString error;
        if (m_process.Start(arguments << QStringLiteral("--quiet"), home.env, home.Path(), error)) {
            comName = QStringLiteral("COM%1").arg(m_process.ComNumber());
            devicePath = m_process.DevicePath();
        }
    }

    bool Ready() const { return !devicePath.isEmpty(); }

    // Stops the simulator and returns its summary ("key=value" lines).
    QByteArray Stop()
    {
        m_process.Stop();
        return m_process.ReadReportText();
    }

    QString comName;
    QString devicePath;

private:
    CLoggerSimProcess m_process;
};

struct SCliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline constexpr int kCliRunTimeoutMs = 60000;

// The output of a single logger's run names the logger's port at the start of every line
// ("COM7: ..."). This is that output with the label taken off, and the label's port in `port`;
// when not every line carries the same label, the output comes back as it is and `port` empty,
// so a test that expects a port fails, and so does one comparing the text.
inline QString WithoutPortLabel(const QString& out, QString* port = nullptr)
{
    static const QRegularExpression label(QStringLiteral("^(COM[0-9]+): "));
    const QRegularExpressionMatch first = label.match(out);
    if (port != nullptr)
        port->clear();
    if (!first.hasMatch())
        return out;
    const QString prefix = first.captured(0);
    QStringList lines = out.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only the empty piece after the last line break may go without the label.
        if (i + 1 == lines.size() && lines[i].isEmpty())
            break;
        // A progress line redrawn in place starts again after its carriage return.
        QString& line = lines[i];
        if (!line.startsWith(prefix) && !line.startsWith(QLatin1Char('\r') + prefix))
            return out;
        line.replace(prefix, QString());
    }
    if (port != nullptr)
        *port = first.captured(1);
    return lines.join(QLatin1Char('\n'));
}

// Runs tarnwick-cli with standard input a pipe that is closed at once (no terminal); a run
// that has not ended after `timeoutMs` is killed and fails the test. `inChild`, when given,
// runs in the child process before the program starts (to give it a terminal of its own, say).
inline SCliRun RunCli(const CCliHome& home, const QStringList& arguments,
                      const QString& program = QStringLiteral(CLI_PROGRAM_PATH),
                      int timeoutMs = kCliRunTimeoutMs, const std::function<void()>& inChild = {})
{
    QProcess process;
    process.setProcessEnvironment(home.env);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(program, arguments);
    process.closeWriteChannel();
    SCliRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tarnwick-cli did not end within " << timeoutMs << " ms";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
