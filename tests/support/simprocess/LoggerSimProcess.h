#pragma once
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The logger simulator program run as a child process: started with its arguments, stopped as
// a user stops it (SIGTERM), and read back through its report file.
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
    // SIGTERM and wait; true when it ended by itself with exit code 0.
    bool Stop();

    int ComNumber() const { return m_nComNumber; }
    QString DevicePath() const { return m_strDevicePath; }
    // The report's key=value lines; empty when there is no readable report.
    QMap<QByteArray, QByteArray> ReadReport() const;
    // The report as written ("key=value" lines); empty when there is none.
    QByteArray ReadReportText() const;

private:
    QProcess m_process;
    QString m_strReportPath;
    int m_nComNumber = 0;
    QString m_strDevicePath;
};

// "COM<n> <device>" as the simulator prints it when ready; false for anything else.
bool ParseSimReadyLine(const QByteArray& line, int& comNumber, QString& devicePath);
