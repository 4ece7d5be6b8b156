#include "app/SingleInstance.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kChildAcquired = 10;
constexpr int kChildRefused = 11;

// Runs Acquire in a child process and returns its answer.
bool AcquireInChild()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        CSingleInstanceLock lock;
        ::_exit(lock.Acquire() ? kChildAcquired : kChildRefused);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == kChildAcquired;
}

// A child process that takes the lock, optionally starts a long-running program of its own,
// reports, and then holds the lock until its control pipe closes or it is killed.
struct SHolder {
    pid_t pid = -1;
    pid_t grandchildPid = -1;
    bool bAcquired = false;
    int controlFd = -1;
};

SHolder StartHolder(bool bStartProgram)
{
    int report[2];
    int control[2];
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe(control), 0);
    SHolder holder;
    holder.pid = ::fork();
    if (holder.pid == 0) {
        ::close(report[0]);
        ::close(control[1]);
        CSingleInstanceLock lock;
        struct {
            char acquired;
            pid_t program;
        } message{static_cast<char>(lock.Acquire()), -1};
        if (bStartProgram) {
            // Until its exec the program still shares the lock's descriptor; the holder reports
            // only once the exec has closed the program's end of this pipe.
            int execed[2];
            EXPECT_EQ(::pipe2(execed, O_CLOEXEC), 0);
            message.program = ::fork();
            if (message.program == 0) {
                ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(execed[1]);
            char none;
            (void)!::read(execed[0], &none, 1);
            ::close(execed[0]);
        }
        (void)!::write(report[1], &message, sizeof message);
        char byte;
        (void)!::read(control[0], &byte, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(control[0]);
    struct {
        char acquired;
        pid_t program;
    } message{};
    EXPECT_EQ(::read(report[0], &message, sizeof message), static_cast<ssize_t>(sizeof message));
    ::close(report[0]);
    holder.bAcquired = message.acquired != 0;
    holder.grandchildPid = message.program;
    holder.controlFd = control[1];
    return holder;
}

enum class EHolderEnd { NormalExit, Killed };

void EndHolder(SHolder& holder, EHolderEnd end)
{
    if (end == EHolderEnd::Killed)
        ::kill(holder.pid, SIGKILL);
    ::close(holder.controlFd);
    ::waitpid(holder.pid, nullptr, 0);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() : m_runtime("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path())) {}

    QTemporaryDir m_dir;
    CScopedEnv m_runtime;
};

TEST_F(SingleInstanceTest, SecondProcessIsRefusedWhileTheFirstHoldsTheLock)
{
    EXPECT_TRUE(AcquireInChild()) << "nobody holds the lock yet";
    {
        CSingleInstanceLock lock;
        ASSERT_TRUE(lock.Acquire());
        EXPECT_TRUE(lock.Acquire()) << "asking again from the holder changes nothing";
        EXPECT_FALSE(AcquireInChild());
    }
    EXPECT_TRUE(AcquireInChild());
    EXPECT_EQ(CSingleInstanceLock::LockNames().first(),
              m_dir.filePath(QStringLiteral("MySpecialMutexTarnwick.lock")));
}

TEST_F(SingleInstanceTest, LockIsFreeOnceTheHolderHasEnded)
{
    const struct {
        const char* name;
        EHolderEnd end;
        bool bHolderStartsProgram;
    } cases[] = {
        {"normal exit", EHolderEnd::NormalExit, false},
        {"killed", EHolderEnd::Killed, false},
        // A program the holder started (a browser, say) outlives it but must not keep the lock.
        {"killed, own program still running", EHolderEnd::Killed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SHolder holder = StartHolder(c.bHolderStartsProgram);
        ASSERT_TRUE(holder.bAcquired);
        EXPECT_FALSE(CSingleInstanceLock().Acquire());
        EndHolder(holder, c.end);
        EXPECT_TRUE(CSingleInstanceLock().Acquire());
        if (holder.grandchildPid > 0)
            ::kill(holder.grandchildPid, SIGKILL);
    }
}

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// The folder a lock falls back to: the user's own below the temp folder.
QString PrivateFolderIn(const QTemporaryDir& temp)
{
    return temp.filePath(QStringLiteral("MySpecialMutexTarnwick-%1").arg(::getuid()));
}

TEST_F(SingleInstanceTest, WithoutRuntimeFolderTheLockIsInAPrivateFolderOfTheTempFolder)
{
    QTemporaryDir tempDir;
    CScopedEnv temp("TMPDIR", QFile::encodeName(tempDir.path()));
    CScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());

    const QString expected = PrivateFolderIn(tempDir) + QStringLiteral("/MySpecialMutexTarnwick.lock");
    EXPECT_EQ(CSingleInstanceLock::LockNames(), QStringList{expected});
    // The folder is the user's alone, whatever the umask asks for.
    const mode_t oldMask = ::umask(0);
    CSingleInstanceLock lock;
    const bool acquired = lock.Acquire();
    ::umask(oldMask);
    ASSERT_TRUE(acquired);
    EXPECT_EQ(lock.NotLockedReason(), QString());
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_EQ(ModeOf(PrivateFolderIn(tempDir)), static_cast<mode_t>(S_IFDIR | 0700));
    EXPECT_FALSE(AcquireInChild());
}

// A runtime folder where no lock can be taken (not writable, missing, a link or a folder under
// the lock's name) no longer lets two copies run: the private folder holds the lock instead.
TEST_F(SingleInstanceTest, UnusableRuntimeFolderFallsBackToThePrivateFolder)
{
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder"));
    const QString linked = m_dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(linked));
    // A symbolic link planted under the lock's name is not followed.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("elsewhere")),
                            linked + QStringLiteral("/MySpecialMutexTarnwick.lock")));
    const QString folderInPlace = m_dir.filePath(QStringLiteral("folder-in-place"));
    ASSERT_TRUE(QDir().mkpath(folderInPlace + QStringLiteral("/MySpecialMutexTarnwick.lock")));
    const struct {
        const char* what;
        QString runtime;
    } cases[] = {
        {"not writable", QStringLiteral("/proc")},
        {"missing", missing},
        {"link under the lock's name", linked},
        {"folder under the lock's name", folderInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tempDir;
        CScopedEnv temp("TMPDIR", QFile::encodeName(tempDir.path()));
        CScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        CSingleInstanceLock lock;
        ASSERT_TRUE(lock.Acquire());
        EXPECT_EQ(lock.NotLockedReason(), QString());
        EXPECT_TRUE(QFile::exists(PrivateFolderIn(tempDir) + QStringLiteral("/MySpecialMutexTarnwick.lock")));
        EXPECT_FALSE(AcquireInChild()) << "a second copy runs beside the first";
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("elsewhere"))));
    }
}

// When the private folder is not one either, the start runs, and says why it could not lock.
TEST_F(SingleInstanceTest, WithNoUsableFolderTheStartRunsAndSaysWhy)
{
    const struct {
        const char* what;
        std::function<bool(const QString& folder, const QString& elsewhere)> place;
        const char* reason;
    } cases[] = {
        {"a link to a folder of the user's",
         [](const QString& folder, const QString& elsewhere) {
             return QDir().mkpath(elsewhere) && QFile::link(elsewhere, folder);
         },
         "a symbolic link"},
        {"a file",
         [](const QString& folder, const QString&) {
             QFile file(folder);
             return file.open(QIODevice::WriteOnly);
         },
         "a regular file"},
        {"open to other users",
         [](const QString& folder, const QString&) {
             return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
         },
         "open to other users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tempDir;
        CScopedEnv temp("TMPDIR", QFile::encodeName(tempDir.path()));
        CScopedEnv runtime("XDG_RUNTIME_DIR", "/proc");
        const QString folder = PrivateFolderIn(tempDir);
        ASSERT_TRUE(c.place(folder, tempDir.filePath(QStringLiteral("elsewhere"))));
        const mode_t modeBefore = ModeOf(folder);

        CSingleInstanceLock lock;
        EXPECT_TRUE(lock.Acquire());
        EXPECT_TRUE(lock.NotLockedReason().startsWith(QStringLiteral("/proc/MySpecialMutexTarnwick.lock: ")))
            << lock.NotLockedReason().toStdString();
        EXPECT_TRUE(lock.NotLockedReason().endsWith(QStringLiteral("; %1: %2").arg(folder, QLatin1String(c.reason))))
            << lock.NotLockedReason().toStdString();
        EXPECT_EQ(ModeOf(folder), modeBefore) << "what stands there is left alone";
        EXPECT_FALSE(QFile::exists(tempDir.filePath(QStringLiteral("elsewhere/MySpecialMutexTarnwick.lock"))));
    }
}

}  // namespace
