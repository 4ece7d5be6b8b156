#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private desktop for one test: a bin folder put first on PATH (and nothing else on it), and
// an XDG data home for desktop files. Stub programs record their arguments one per line. When
// it goes it waits for the browser starts still under way in the background, so none of them
// finds the machine's real programs, and ends its lingering programs.
class CStubDesktop {
public:
    CStubDesktop();
    ~CStubDesktop();
    CStubDesktop(const CStubDesktop&) = delete;
    CStubDesktop& operator=(const CStubDesktop&) = delete;

    // A program on PATH that records its arguments to `<name>.args` and exits with `exitCode`.
    QString AddRecordingProgram(const QString& name, int exitCode);
    // One that records its arguments and then stays in the foreground until this desktop goes.
    QString AddLingeringProgram(const QString& name);
    // One on PATH, executable, that the system cannot start (its interpreter does not exist).
    void AddUnstartableProgram(const QString& name);
    // xdg-mime answering `query default text/html` with `desktopFile`.
    void AddXdgMime(const QString& desktopFile);
    void AddDesktopFile(const QString& name, const QString& contents);

    QString BinDir() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString ArgsFile(const QString& name) const;
    bool WasRun(const QString& name) const;
    QStringList RecordedArgs(const QString& name) const;
    // Waits for a detached program's record to appear.
    bool WaitForRun(const QString& name, int deadlineMs) const;

private:
    void WriteScript(const QString& name, const QString& body,
                     const QString& interpreter = QStringLiteral("/bin/sh"));
    QString PidFile(const QString& name) const;

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    QByteArray m_oldDataHome;
    QByteArray m_oldDataDirs;
    QStringList m_lingering;
};
