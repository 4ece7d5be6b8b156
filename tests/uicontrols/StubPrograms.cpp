/*
 * Fakes a desktop for tests inside a private directory. The constructor points PATH at a bin
 * folder of shell-script stubs and points the two XDG data variables at folders it controls. The
 * destructor puts back the three values it saved. Each stub writes its arguments to a per-name
 * .args file, which WasRun, RecordedArgs and WaitForRun then read back.
 */
#include "StubPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

CStubDesktop::CStubDesktop()
    : m_oldPath(qgetenv("PATH")), m_oldDataHome(qgetenv("XDG_DATA_HOME")),
      m_oldDataDirs(qgetenv("XDG_DATA_DIRS"))
{
    // bin holds the stubs, data/applications holds the desktop files, and empty is a data
    // directory that stays empty.
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
    QDir(m_dir.path()).mkpath(QStringLiteral("empty"));
    // Only the stubs are reachable, so no test ever starts the machine's real browser.
    qputenv("PATH", BinDir().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
    // With XDG_DATA_DIRS on an empty folder, the system's own application entries stay out of any
    // lookup, so only files from AddDesktopFile are found.
    qputenv("XDG_DATA_DIRS", (m_dir.path() + QStringLiteral("/empty")).toLocal8Bit());
}

CStubDesktop::~CStubDesktop()
{
    // Restores the values captured in the initializer list, in the same order they were replaced.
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
    // The script writes each argument on its own line into ArgsFile(name), then exits with
    // exitCode, so a test can make a stub succeed or fail.
    return BinDir() + QLatin1Char('/') + name;
}

void CStubDesktop::AddXdgMime(const QString& desktopFile)
{
    // The stub answers only the exact arguments "query default text/html", printing the given
    // desktop file name; any other arguments make it exit 1.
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

// The shell redirection creates the file before printf writes to it, so existence alone can be
// seen while the file is still empty; WaitForRun waits for content instead.
bool CStubDesktop::WasRun(const QString& name) const
{
    return QFile::exists(ArgsFile(name));
}

QStringList CStubDesktop::RecordedArgs(const QString& name) const
{
    QFile file(ArgsFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the trailing newline and also any empty argument, so a recorded "" does
    // not appear; an unreadable or missing file gives an empty list.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool CStubDesktop::WaitForRun(const QString& name, int deadlineMs) const
{
    // qWaitFor keeps processing events between checks and returns false once deadlineMs has passed
    // with the file still empty.
    return QTest::qWaitFor([&] { return QFileInfo(ArgsFile(name)).size() > 0; }, deadlineMs);
}

void CStubDesktop::WriteScript(const QString& name, const QString& body)
{
    const QString path = BinDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(("#!/bin/sh\n" + body).toUtf8());
    file.close();
    // Owner read, write and execute; without the execute bit the PATH lookup would not run the
    // stub. If the file cannot be opened, no stub is written and nothing reports it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                        QFileDevice::ExeOwner);
}
