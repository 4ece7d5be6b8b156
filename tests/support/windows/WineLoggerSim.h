#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Windows tests under Wine meet a logger through the Linux simulator program: it runs on a
// pseudo-terminal that it links into the Wine prefix as com<n>, so that the Windows program
// opens it as COM<n>. Wine starts a Linux program with CreateProcess, but gives the Windows
// side no handle to wait on, signal or read, so the simulator runs under a small shell that
// records its process id, its ready line and its end in files, and signals go through kill.

// True inside a Windows program that Wine runs.
bool RunningUnderWine();

// The Unix path of the running Wine prefix: $WINEPREFIX, else ~/.wine; empty when unknown.
QString WinePrefixUnixPath();

// The Unix path of a Windows path ("C:/users/x" or "C:\users\x") through the prefix's drive
// links ("<prefix>/dosdevices/c:/users/x"); empty when it has no drive letter.
QString UnixPathOfWindowsPath(const QString& windowsPath, const QString& winePrefix);

// The Windows path under which a Windows program reaches a Unix path: drive Z: is the root.
QString WindowsPathOfUnixPath(const QString& unixPath);

class CWineLoggerSim {
public:
    // `programUnixPath`: the simulator program built for Linux.
    explicit CWineLoggerSim(QString programUnixPath);
    ~CWineLoggerSim();
    CWineLoggerSim(const CWineLoggerSim&) = delete;
    CWineLoggerSim& operator=(const CWineLoggerSim&) = delete;

    // Starts the simulator as COM<comNumber> of the running prefix, with `arguments` added, in
    // a configuration home of its own, and waits for its ready line. False, with the reason in
    // `error`, when it did not come up.
    bool Start(int comNumber, const QStringList& arguments, QString& error);
    // Ends it as a user does (SIGTERM) and waits for its end; false when it did not end in time.
    bool Stop();
    // Ends it at once (SIGKILL), as a pulled cable ends a logger, and waits for its end; the
    // COM link it had no chance to remove is removed for it.
    bool Kill();
    bool HasEnded() const;
    // The pseudo-terminal it serves, as its ready line names it.
    QString DevicePath() const { return m_strDevicePath; }

private:
    bool Signal(const char* signalName);
    bool WaitForEnd();
    QString FilePath(const char* name) const;

    QString m_strProgram;
    QTemporaryDir m_home;
    QString m_strPid;
    QString m_strDevicePath;
    bool m_bStarted = false;
};

// A COM port of the running prefix that leads to a Unix path of the test's choosing (a file,
// /dev/ptmx, ...): the link dosdevices/com<n>, made and removed through ln and rm.
class CWineComLink {
public:
    CWineComLink(int comNumber, const QString& targetUnixPath);
    ~CWineComLink();
    CWineComLink(const CWineComLink&) = delete;
    CWineComLink& operator=(const CWineComLink&) = delete;

    // True once Windows programs see the link.
    bool IsValid() const { return m_bValid; }

private:
    QString m_strLink;
    bool m_bValid = false;
};
