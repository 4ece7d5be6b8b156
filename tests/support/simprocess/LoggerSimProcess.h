#pragma once
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The logger simulator program run as a child process: started with its arguments, stopped as
// a user stops it (SIGTERM), and read back through its report file. Every test that runs the
// program starts it through this class.
class CLoggerSimProcess {
public:
    CLoggerSimProcess() = default;
    ~CLoggerSimProcess();
    CLoggerSimProcess(const CLoggerSimProcess&) = delete;
    CLoggerSimProcess& operator=(const CLoggerSimProcess&) = delete;

    // Starts the simulator with `arguments` plus a report file in `workDirectory`, with
    // XDG_CONFIG_HOME pointing at `configHome`, and waits for its "COM<n> <device>" line.
    // False, with the reason in `error`, when it did not come up.
    bool Start(const QStringList& arguments, const QString& configHome,
               const QString& workDirectory, QString& error);
    // The same with the whole environment given, for callers that set more than the port
    // directory.
    bool Start(const QStringList& arguments, const QProcessEnvironment& environment,
               const QString& workDirectory, QString& error);
    // The same in a configuration home of its own, which this process is given as well, so
    // that an updater in it finds the simulated logger as it finds a real one.
    bool Start(const QStringList& arguments, QString& error);
    // SIGTERM and wait; true when it ended by itself with exit code 0.
    bool Stop();

    // Keeps what it writes to stderr for Errors() instead of passing it on; before Start.
    void KeepErrors() { m_bKeepErrors = true; }
    QByteArray Errors() { return m_process.readAllStandardError(); }
    qint64 ProcessId() const { return m_process.processId(); }

    int ComNumber() const { return m_nComNumber; }
    QString DevicePath() const { return m_strDevicePath; }
    // The report's key=value lines; empty when there is no readable report.
    QMap<QByteArray, QByteArray> ReadReport() const;
    // The report as written ("key=value" lines); empty when there is none.
    QByteArray ReadReportText() const;

private:
    QTemporaryDir m_home;
    QProcess m_process;
    bool m_bKeepErrors = false;
    QString m_strReportPath;
    int m_nComNumber = 0;
    QString m_strDevicePath;
};

// "COM<n> <device>" as the simulator prints it when ready; false for anything else.
bool ParseSimReadyLine(const QByteArray& line, int& comNumber, QString& devicePath);
