// The single-instance mutex on Windows. The other instance is this program started again with
// an argument: it takes the lock in a process of its own and says what it got.
//
//   tarnwick_app_tests --try-instance    exits with kChildAcquired or kChildRefused
//   tarnwick_app_tests --hold-instance   prints "acquired" or "refused", then holds the lock
//                                        until its standard input ends
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include <windows.h>

namespace {

constexpr char kTryArgument[] = "--try-instance";
constexpr char kHoldArgument[] = "--hold-instance";
constexpr int kChildAcquired = 10;
constexpr int kChildRefused = 11;
constexpr int kChildStartMs = 30000;
constexpr int kChildAnswerMs = 30000;

int TryInstance()
{
    CSingleInstanceLock lock;
    return lock.Acquire() ? kChildAcquired : kChildRefused;
}

int HoldInstance()
{
    CSingleInstanceLock lock;
    std::puts(lock.Acquire() ? "acquired" : "refused");
    std::fflush(stdout);
    char buffer[64];
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    return 0;
}

QString ThisProgram()
{
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return QString::fromWCharArray(path, static_cast<qsizetype>(length));
}

// Runs Acquire in another process and returns its answer.
bool AcquireInChild()
{
    QProcess child;
    child.start(ThisProgram(), {QString::fromLatin1(kTryArgument)});
    EXPECT_TRUE(child.waitForStarted(kChildStartMs));
    EXPECT_TRUE(child.waitForFinished(kChildAnswerMs));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    return child.exitCode() == kChildAcquired;
}

// Another process that holds the lock until it is told to end or killed.
class CHolder {
public:
    CHolder()
    {
        m_process.start(ThisProgram(), {QString::fromLatin1(kHoldArgument)});
        EXPECT_TRUE(m_process.waitForStarted(kChildStartMs));
        while (!m_process.canReadLine() && m_process.waitForReadyRead(kChildAnswerMs)) {
        }
        m_bAcquired = m_process.readLine().trimmed() == "acquired";
    }
    ~CHolder() { End(EEnd::Killed); }
    CHolder(const CHolder&) = delete;
    CHolder& operator=(const CHolder&) = delete;

    bool Acquired() const { return m_bAcquired; }

    enum class EEnd { NormalExit, Killed };
    void End(EEnd end)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (end == EEnd::Killed)
            m_process.kill();  // TerminateProcess: no clean-up of its own runs
        else
            m_process.closeWriteChannel();
        EXPECT_TRUE(m_process.waitForFinished(kChildAnswerMs));
    }

private:
    QProcess m_process;
    bool m_bAcquired = false;
};

bool MutexIsOpen(const wchar_t* pName)
{
    const HANDLE hMutex = ::OpenMutexW(SYNCHRONIZE, FALSE, pName);
    if (!hMutex)
        return false;
    ::CloseHandle(hMutex);
    return true;
}

TEST(WinSingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheMutex)
{
    EXPECT_EQ(CSingleInstanceLock::LockNames(), QStringList{QStringLiteral("MySpecialMutexTarnwick")});
    EXPECT_TRUE(AcquireInChild()) << "nobody holds the mutex yet";
    CSingleInstanceLock refused;
    {
        CSingleInstanceLock lock;
        ASSERT_TRUE(lock.Acquire());
        EXPECT_TRUE(lock.Acquire()) << "asking again from the holder changes nothing";
        // The mutex of the user's session, under its plain name.
        EXPECT_TRUE(MutexIsOpen(L"Local\\MySpecialMutexTarnwick"));
        EXPECT_FALSE(AcquireInChild());
        EXPECT_FALSE(refused.Acquire()) << "a second lock in the same process";
    }
    // The refused lock closed the handle it was given: with the holder gone, so is the mutex.
    EXPECT_FALSE(MutexIsOpen(L"MySpecialMutexTarnwick"));
    EXPECT_TRUE(AcquireInChild());
}

TEST(WinSingleInstance, MutexIsFreeOnceTheHolderHasEnded)
{
    const struct {
        const char* name;
        CHolder::EEnd end;
    } cases[] = {
        {"normal exit", CHolder::EEnd::NormalExit},
        {"killed", CHolder::EEnd::Killed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHolder holder;
        ASSERT_TRUE(holder.Acquired());
        EXPECT_FALSE(CSingleInstanceLock().Acquire());
        holder.End(c.end);
        CSingleInstanceLock lock;
        EXPECT_TRUE(lock.Acquire());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kTryArgument) == 0)
        return TryInstance();
    if (argc == 2 && std::strcmp(argv[1], kHoldArgument) == 0)
        return HoldInstance();
    // QProcess runs its children from here.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
