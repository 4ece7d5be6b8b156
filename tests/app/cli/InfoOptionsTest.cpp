// --help and --version of every program, run as a user would on a terminal without a display:
// no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM. A window is taken to be open meanwhile
// (the test holds the single-instance lock), which must not change either answer.

#include "app/SingleInstance.h"
#include "catalogue/ModelTable.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kProgramTimeoutMs = 10000;

struct SInfoCase {
    const char* name;    // of the case
    const char* program; // path of the built program
    const char* option;
    const char* firstLine; // the whole first line of standard output, or its start for help
    bool wholeLine;
};

void PrintTo(const SInfoCase& c, std::ostream* os)
{
    *os << c.program << ' ' << c.option;
}

struct SProgramRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

class InfoOptions : public testing::TestWithParam<SInfoCase> {
protected:
    // The runtime folder of the lock is the test's own, so the programs see the lock held.
    InfoOptions() : m_oldRuntimeDir(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }
    ~InfoOptions() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntimeDir); }

    static SProgramRun RunWithoutDisplay(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.closeWriteChannel();
        SProgramRun run;
        run.finished = process.waitForFinished(kProgramTimeoutMs);
        if (!run.finished) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    QTemporaryDir m_runtime;
    QByteArray m_oldRuntimeDir;
};

TEST_P(InfoOptions, AnswerOnStandardOutputWithoutADisplay)
{
    const SInfoCase& c = GetParam();
    CSingleInstanceLock openWindow;
    ASSERT_TRUE(openWindow.Acquire());

    const SProgramRun run = RunWithoutDisplay(QString::fromLatin1(c.program),
                                              {QString::fromLatin1(c.option)});
    ASSERT_TRUE(run.finished) << c.program << " " << c.option << " did not end";
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.err.toStdString(), "") << "nothing on standard error";
    const QString firstLine = run.out.section(QLatin1Char('\n'), 0, 0);
    if (c.wholeLine) {
        EXPECT_EQ(run.out.toStdString(), std::string(c.firstLine) + '\n');
    } else {
        EXPECT_TRUE(firstLine.startsWith(QLatin1String(c.firstLine))) << qPrintable(run.out);
        EXPECT_TRUE(run.out.contains(QLatin1String("--version"))) << "the help names --version";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InfoOptions,
    testing::Values(
        SInfoCase{"WindowVersion", TARNWICK_PROGRAM_PATH, "--version", "tarnwick " TARNWICK_VERSION, true},
        SInfoCase{"WindowHelp", TARNWICK_PROGRAM_PATH, "--help", "Usage: tarnwick ", false},
        SInfoCase{"WindowShortHelp", TARNWICK_PROGRAM_PATH, "-h", "Usage: tarnwick ", false},
        SInfoCase{"CliVersion", CLI_PROGRAM_PATH, "--version", "tarnwick-cli " TARNWICK_VERSION, true},
        SInfoCase{"CliHelp", CLI_PROGRAM_PATH, "--help", "Usage: tarnwick-cli ", false},
        SInfoCase{"SimulatorVersion", SIM_PROGRAM_PATH, "--version",
                  "tarnwick-loggersim " TARNWICK_VERSION, true},
        SInfoCase{"SimulatorHelp", SIM_PROGRAM_PATH, "--help", "Usage: " SIM_PROGRAM_PATH " ", false}),
    [](const testing::TestParamInfo<SInfoCase>& info) { return std::string(info.param.name); });

// The package's version and the version the window shows as its own come from two places;
// a release that moves one must move the other.
TEST(InfoVersion, IsTheUpdaterVersionTheWindowShows)
{
    const QString ownVersion = QString::asprintf("%.2f", double(kUpdaterVersion));
    EXPECT_TRUE(QStringLiteral(TARNWICK_VERSION).startsWith(ownVersion + QLatin1Char('.')))
        << TARNWICK_VERSION << " against " << qPrintable(ownVersion);
}

} // namespace
