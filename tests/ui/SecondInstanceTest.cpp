// Starting the program twice: the second start says so and ends; once the first has ended, a
// start succeeds again. Real processes of the real program.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

constexpr int kStartDeadlineMs = 10000;
constexpr int kNoticeTimeoutMs = 200;
constexpr int kStillRunningAfterMs = 1500;
constexpr int kLockPollMs = 20;

// Where the runtime folder of both starts points: a usable folder of the user's, or one the
// lock cannot be made in, which sends it to the private folder of the temp folder.
enum class ERuntime { Private, NotWritable };

class SecondInstanceTest : public ::testing::TestWithParam<ERuntime> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_temp.isValid());
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QFile::setPermissions(m_runtime.path(), ownerOnly);
        QFile::setPermissions(m_config.path(), ownerOnly);
    }

    void TearDown() override
    {
        for (QProcess* process : {&m_first, &m_second, &m_third}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kStartDeadlineMs);
            }
        }
    }

    void Launch(QProcess& process, bool noticeCloses)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir());
        env.insert(QStringLiteral("TMPDIR"), m_temp.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.insert(QStringLiteral("TARNWICK_VERSION_URL"), QStringLiteral("https://127.0.0.1:9/none.xml"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (noticeCloses)
            env.insert(QStringLiteral("TARNWICK_NOTICE_TIMEOUT_MS"), QString::number(kNoticeTimeoutMs));
        else
            env.remove(QStringLiteral("TARNWICK_NOTICE_TIMEOUT_MS"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TARNWICK_PROGRAM_PATH), {});
        ASSERT_TRUE(process.waitForStarted(kStartDeadlineMs));
    }

    QString RuntimeDir() const
    {
        return GetParam() == ERuntime::Private ? m_runtime.path() : QStringLiteral("/proc");
    }

    // The running copy has taken the lock once its lock file is there.
    bool WaitForLock()
    {
        const QString lockFolder = GetParam() == ERuntime::Private
            ? m_runtime.path()
            : m_temp.filePath(QStringLiteral("MySpecialMutexTarnwick-%1").arg(::getuid()));
        const QString lockFile = QDir(lockFolder).filePath(QStringLiteral("MySpecialMutexTarnwick.lock"));
        for (int waited = 0; waited < kStartDeadlineMs; waited += kLockPollMs) {
            if (QFile::exists(lockFile)) {
                QTest::qWait(300); // the lock follows the file at once; leave it time all the same
                return true;
            }
            QTest::qWait(kLockPollMs);
        }
        return false;
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QTemporaryDir m_temp;
    QProcess m_first;
    QProcess m_second;
    QProcess m_third;
};

TEST_P(SecondInstanceTest, SecondStartIsRefusedUntilTheFirstEnds)
{
    ASSERT_NO_FATAL_FAILURE(Launch(m_first, false));
    ASSERT_TRUE(WaitForLock());

    ASSERT_NO_FATAL_FAILURE(Launch(m_second, true));
    ASSERT_TRUE(m_second.waitForFinished(kStartDeadlineMs)) << "the second copy kept running";
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(m_second.readAllStandardError().contains(
        "One instance of Tarnwick is already running.\nMultiple instances are not allowed."));
    EXPECT_EQ(m_first.state(), QProcess::Running);
    // The refused copy leaves the settings alone.
    EXPECT_FALSE(QFile::exists(
        QDir(m_config.path()).filePath(QStringLiteral("Orvane Raduvavivov/Tarnwick/registry.reg"))));

    m_first.kill();
    ASSERT_TRUE(m_first.waitForFinished(kStartDeadlineMs));

    ASSERT_NO_FATAL_FAILURE(Launch(m_third, true));
    EXPECT_FALSE(m_third.waitForFinished(kStillRunningAfterMs)) << m_third.readAllStandardError().constData();
    EXPECT_EQ(m_third.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolder, SecondInstanceTest,
                         ::testing::Values(ERuntime::Private, ERuntime::NotWritable),
                         [](const ::testing::TestParamInfo<ERuntime>& info) {
                             return std::string(info.param == ERuntime::Private ? "Private" : "NotWritable");
                         });

// With no folder to lock in at all, the window opens and says so, once, on standard error.
TEST(SecondInstanceWithoutLock, WindowOpensAndSaysItCouldNotLock)
{
    QTemporaryDir temp;
    QTemporaryDir config;
    ASSERT_TRUE(temp.isValid() && config.isValid());
    // A file where the private folder would be.
    const QString privateFolder = temp.filePath(QStringLiteral("MySpecialMutexTarnwick-%1").arg(::getuid()));
    QFile blocker(privateFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/proc"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("TARNWICK_VERSION_URL"), QStringLiteral("https://127.0.0.1:9/none.xml"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(TARNWICK_PROGRAM_PATH), {});
    ASSERT_TRUE(window.waitForStarted(kStartDeadlineMs));
    EXPECT_FALSE(window.waitForFinished(kStillRunningAfterMs)) << "the window keeps running";
    const QString said = QString::fromLocal8Bit(window.readAllStandardError());
    window.kill();
    window.waitForFinished(kStartDeadlineMs);
    EXPECT_TRUE(said.contains(QStringLiteral("tarnwick: no single-instance lock could be taken "
                                             "(/proc/MySpecialMutexTarnwick.lock: ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("%1: a regular file); a second copy started now would not be refused.\n")
                                  .arg(privateFolder)))
        << said.toStdString();
}

} // namespace
