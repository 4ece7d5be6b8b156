// The Debian package, built from this build directory: unpacked into a scratch root and run
// from there, and checked with lintian.

#include "CliProcess.h"

#include <QDirIterator>
#include <QStandardPaths>

namespace {

// Ten minutes (600000 ms) for each tool this file runs. A tool still running then is killed, and
// its run keeps exit code -1.
constexpr int kPackageTimeoutMs = 600000;

// exitCode stays -1 when the tool timed out or did not exit normally. output holds standard output
// and standard error together.
struct SToolRun {
    int exitCode = -1;
    QString output;
};

// Runs a tool to its end with no input, in `directory` when one is given. It returns the exit code
// and the merged output, or -1 and an empty output for a tool killed at the timeout, since nothing
// is read from that one.
SToolRun RunTool(const QString& program, const QStringList& arguments, const QString& directory = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // Merging puts both streams into the one text that each failure message prints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(program, arguments);
    // Closing the write channel gives the tool end of input at once, so a tool that reads standard
    // input does not wait on it until the timeout.
    process.closeWriteChannel();
    SToolRun run;
    if (!process.waitForFinished(kPackageTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash counts as -1, not as the exit code Qt reports for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// Builds the package from this build directory into a scratch folder. Skips the test when the
// build cannot make one here.
class CliPackage : public testing::Test {
protected:
    void SetUp() override
    {
        // With this macro false no package is attempted, and both tests are skipped.
        if (!PACKAGE_PROGRAMS_BUILT)
            GTEST_SKIP() << "the windowed program tarnwick is not part of this build yet";
        const QString buildDir = QStringLiteral(BUILD_DIR);
        if (!QFile::exists(buildDir + QStringLiteral("/CPackConfig.cmake")))
            GTEST_SKIP() << "this build has no package configuration";
        // findExecutable searches PATH and returns an empty string when the tool is not there.
        dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
        if (dpkgDeb.isEmpty())
            GTEST_SKIP() << "dpkg-deb is not installed";

        const QString outDir = scratch.filePath(QStringLiteral("out"));
        // cpack runs in the build directory with the DEB generator and writes the package into the
        // scratch folder's "out".
        const SToolRun cpack = RunTool(QStringLiteral(CPACK_PROGRAM),
                                       {"-G", "DEB", "--config", buildDir + "/CPackConfig.cmake", "-B", outDir},
                                       buildDir);
        ASSERT_EQ(cpack.exitCode, 0) << qPrintable(cpack.output);
        // Only the first .deb found is used.
        QDirIterator debs(outDir, {QStringLiteral("*.deb")}, QDir::Files);
        ASSERT_TRUE(debs.hasNext()) << qPrintable(cpack.output);
        deb = debs.next();
    }

    QTemporaryDir scratch;
    QString dpkgDeb;
    QString deb;
};

TEST_F(CliPackage, InstallsIntoAScratchRootWhereTheTerminalFrontEndRuns)
{
    // dpkg-deb -f prints the named control field of the package.
    const SToolRun package = RunTool(dpkgDeb, {"-f", deb, "Package"});
    EXPECT_EQ(package.output.trimmed(), QStringLiteral("tarnwick"));
    const SToolRun depends = RunTool(dpkgDeb, {"-f", deb, "Depends"});
    // Only a substring check: the Depends field must name the Qt 6 core library package somewhere
    // in it.
    EXPECT_TRUE(depends.output.contains(QStringLiteral("libqt6core6"))) << qPrintable(depends.output);

    const QString root = scratch.filePath(QStringLiteral("root"));
    // -x unpacks the package's files into the scratch root without installing it on the system.
    const SToolRun unpack = RunTool(dpkgDeb, {"-x", deb, root});
    ASSERT_EQ(unpack.exitCode, 0) << qPrintable(unpack.output);
    // Each file a user gets from the package is checked on its own, so a failure names the path
    // that is absent.
    for (const char* path : {"usr/bin/tarnwick", "usr/bin/tarnwick-cli", "usr/bin/tarnwick-loggersim",
                             "usr/share/man/man1/tarnwick.1.gz", "usr/share/man/man1/tarnwick-cli.1.gz",
                             "usr/share/man/man1/tarnwick-loggersim.1.gz",
                             "usr/share/bash-completion/completions/tarnwick-cli",
                             "usr/share/applications/tarnwick.desktop",
                             "usr/share/icons/hicolor/64x64/apps/tarnwick.png",
                             "usr/share/icons/hicolor/scalable/apps/tarnwick.svg",
                             "usr/share/doc/tarnwick/changelog.gz", "usr/share/doc/tarnwick/copyright",
                             "usr/lib/udev/rules.d/60-tarnwick-loggers.rules"})
        EXPECT_TRUE(QFile::exists(root + QLatin1Char('/') + QLatin1String(path))) << path;

    // The unpacked simulator registers a port that the unpacked front end then lists.
    CCliHome home;
    QProcess sim;
    sim.setProcessEnvironment(home.env);
    // The simulator registers port 150. Everything after the first space of its first output line,
    // trimmed, is taken as the device it made.
    sim.start(root + QStringLiteral("/usr/bin/tarnwick-loggersim"), {"--port", "150", "--quiet"});
    // Waits until the simulator has written something, which must be that registration line.
    ASSERT_TRUE(sim.waitForReadyRead(CCliHome::kStartTimeoutMs));
    const QString device = QString::fromUtf8(sim.readLine()).trimmed().section(QLatin1Char(' '), 1);

    // The unpacked front end runs in the same home as the simulator, so it sees the port the
    // simulator registered.
    const SCliRun ports = RunCli(home, {"ports"}, root + QStringLiteral("/usr/bin/tarnwick-cli"));
    // The simulator is stopped only after the listing, since the port must be listed while the
    // simulator runs.
    sim.terminate();
    sim.waitForFinished(CCliHome::kStartTimeoutMs);
    EXPECT_EQ(ports.exitCode, 0) << qPrintable(ports.err);
    // A listing line is the port name, a tab, the device and another tab.
    EXPECT_TRUE(ports.out.contains(QStringLiteral("COM150\t%1\t").arg(device))) << qPrintable(ports.out);
}

// Debian's own check of the package, as CI runs it: every error and every warning fails.
TEST_F(CliPackage, PassesLintianWithoutErrorOrWarning)
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps.sh installs it)";

    // CI runs as root, where lintian wants to be told that this is meant.
    const SToolRun run = RunTool(lintian, {"--allow-root", "--fail-on", "error,warning", deb});
    // Lines that lintian starts with "E: " or "W: " are its errors and warnings. Gathering them
    // lets the failure show just those.
    QStringList complaints;
    for (const QString& line : run.output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            complaints << line;
    // The complaints and the exit code are checked apart, so a lintian failure that prints no E:
    // or W: line is still caught by the exit code.
    EXPECT_EQ(complaints.join(QLatin1Char('\n')).toStdString(), "") << qPrintable(run.output);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
}

} // namespace
