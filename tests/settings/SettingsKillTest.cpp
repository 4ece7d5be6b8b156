// Kills a process in the middle of saving the settings, many times and at many points, and
// checks after every kill that the settings file still holds one complete state: the one before
// or one the writer finished, never a mix, never empty or missing.
#include "SettingsVariants.h"

#include "settings/Settings.h"
#include "platform/ConfigPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kKillRounds = 100;
// Kill delays after the go byte are spread evenly over this many saves' time, so they fall at
// every stage of a save: before the temporary file, during its write and sync, at the rename
// and after it. A save's time is measured first, as it differs a lot between builds.
constexpr int kSavesSpannedByKills = 2;
constexpr int kCalibrationSaves = 4;
constexpr int kDelayStride = 37; // coprime with kKillRounds: every delay step once, in mixed order
// Enough saves that the writer is still at work when the longest delay has passed.
constexpr int kSavesPerWriter = 1000;
constexpr int kReadyWaitMs = 20000;
const char* const kRegistryFileName = "registry.reg";

class CScopedConfigHome {
public:
    explicit CScopedConfigHome(const QString& dir)
        : m_bWasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), m_old(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir));
    }
    ~CScopedConfigHome()
    {
        if (m_bWasSet)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    CScopedConfigHome(const CScopedConfigHome&) = delete;
    CScopedConfigHome& operator=(const CScopedConfigHome&) = delete;

private:
    bool m_bWasSet;
    QByteArray m_old;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file bytes of each variant, saved in order into a folder of their own: the same saves
// the writer makes, so the same layout.
std::vector<QByteArray> VariantImages()
{
    QTemporaryDir scratch;
    CScopedConfigHome home(scratch.path());
    std::vector<QByteArray> images;
    for (int variant = 0; variant < kSettingsVariants; ++variant) {
        SAppSettings settings = SettingsVariant(variant);
        ExchangeSettings(settings, 0);
        images.push_back(ReadAll(RegistryFilePath()));
    }
    return images;
}

// Which variant the bytes are, -1 for none of them.
int VariantOf(const QByteArray& bytes, const std::vector<QByteArray>& images)
{
    for (size_t n = 0; n < images.size(); ++n) {
        if (bytes == images[n])
            return static_cast<int>(n);
    }
    return -1;
}

// Everything in the settings folder besides the settings file.
QStringList OtherEntries(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeOne(QString::fromLatin1(kRegistryFileName));
    return entries;
}

// One writer process with its standard input and output on pipes.
class CWriterProcess {
public:
    CWriterProcess(const QString& configHome, int saves)
    {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        const std::string home = "XDG_CONFIG_HOME=" + configHome.toStdString();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                env.push_back(*e);
        }
        env.push_back(const_cast<char*>(home.c_str()));
        env.push_back(nullptr);
        const std::string count = std::to_string(saves);
        char* argv[] = {const_cast<char*>(TARNWICK_SETTINGS_WRITER), const_cast<char*>(count.c_str()), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        if (posix_spawn(&m_pid, TARNWICK_SETTINGS_WRITER, &actions, nullptr, argv, env.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
    }

    ~CWriterProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        ::close(m_toChild);
        ::close(m_fromChild);
    }

    CWriterProcess(const CWriterProcess&) = delete;
    CWriterProcess& operator=(const CWriterProcess&) = delete;

    // True once the writer has read the settings and waits for the go byte.
    bool WaitUntilReady()
    {
        std::string line;
        while (m_pid > 0 && line.find('\n') == std::string::npos) {
            pollfd p{m_fromChild, POLLIN, 0};
            if (::poll(&p, 1, kReadyWaitMs) <= 0)
                return false;
            char chunk[16];
            const ssize_t got = ::read(m_fromChild, chunk, sizeof chunk);
            if (got <= 0)
                return false;
            line.append(chunk, static_cast<size_t>(got));
        }
        return line == "ready\n";
    }

    void Go() { ASSERT_EQ(::write(m_toChild, "g", 1), 1); }
    void Kill() { ::kill(m_pid, SIGKILL); }

    // The wait status, once the process has ended.
    int Wait()
    {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
            m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
};

// The time one save of the writer takes, from a run left alone in a folder of its own.
std::chrono::microseconds SaveDuration()
{
    QTemporaryDir scratch;
    CWriterProcess writer(scratch.path(), kCalibrationSaves);
    if (!writer.WaitUntilReady())
        return {};
    const auto start = std::chrono::steady_clock::now();
    writer.Go();
    writer.Wait();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) /
           kCalibrationSaves;
}

TEST(SettingsKill, FileIsAlwaysOneWholeStateAfterAKillDuringASave)
{
    const std::vector<QByteArray> images = VariantImages();
    for (const QByteArray& image : images)
        ASSERT_FALSE(image.isEmpty());
    const std::chrono::microseconds killSpan = SaveDuration() * kSavesSpannedByKills;
    ASSERT_GT(killSpan.count(), 0);

    QTemporaryDir configHome;
    ASSERT_TRUE(configHome.isValid());
    QString settingsFolder;
    {
        CScopedConfigHome home(configHome.path());
        SAppSettings old = SettingsVariant(0);
        ExchangeSettings(old, 0);
        settingsFolder = TarnwickConfigDir();
    }
    const QString settingsFile = settingsFolder + QLatin1Char('/') + QLatin1String(kRegistryFileName);
    ASSERT_EQ(ReadAll(settingsFile), images[0]);
    ASSERT_TRUE(OtherEntries(settingsFolder).isEmpty());

    int killsInsideASave = 0; // a temporary file was left: the kill came between its creation and its rename
    int statesChanged = 0;
    int previousVariant = 0;
    QStringList leftovers;
    for (int round = 0; round < kKillRounds; ++round) {
        const auto delay = killSpan * ((round * kDelayStride) % kKillRounds) / kKillRounds;
        CWriterProcess writer(configHome.path(), kSavesPerWriter);
        ASSERT_TRUE(writer.WaitUntilReady()) << "round " << round;
        writer.Go();
        std::this_thread::sleep_for(delay);
        writer.Kill();
        writer.Wait();

        const int variant = VariantOf(ReadAll(settingsFile), images);
        ASSERT_NE(variant, -1) << "round " << round << ", killed after " << delay.count()
                               << " us: the settings file is a mix, empty or missing";
        statesChanged += variant != previousVariant ? 1 : 0;
        previousVariant = variant;

        // A crash can leave at most the one temporary file its save had open, only files named
        // after the settings file, and a save that completes clears what earlier crashes left.
        const QStringList others = OtherEntries(settingsFolder);
        qsizetype fresh = 0;
        for (const QString& name : others) {
            ASSERT_TRUE(name.startsWith(QStringLiteral(".registry.reg."))) << name.toStdString();
            fresh += leftovers.contains(name) ? 0 : 1;
        }
        ASSERT_LE(fresh, 1) << "round " << round;
        killsInsideASave += int(fresh);
        leftovers = others;
    }
    ::testing::Test::RecordProperty("save_us", static_cast<int>(killSpan.count() / kSavesSpannedByKills));
    ::testing::Test::RecordProperty("kills_inside_a_save", killsInsideASave);
    ::testing::Test::RecordProperty("state_changes", statesChanged);
    // Without these the rounds would not have shown anything.
    EXPECT_GT(killsInsideASave, 0);
    EXPECT_GT(statesChanged, 0);

    // A writer left alone afterwards saves normally and clears what the crashes left.
    CWriterProcess writer(configHome.path(), 2);
    ASSERT_TRUE(writer.WaitUntilReady());
    writer.Go();
    const int status = writer.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadAll(settingsFile), images[2]);
    EXPECT_TRUE(OtherEntries(settingsFolder).isEmpty());
    {
        CScopedConfigHome home(configHome.path());
        SAppSettings read;
        ExchangeSettings(read, 1);
        EXPECT_EQ(read.m_strUploadCrashURL, SettingsVariant(2).m_strUploadCrashURL);
        EXPECT_EQ(read.m_nPortNum, SettingsVariant(2).m_nPortNum);
    }
}

} // namespace
