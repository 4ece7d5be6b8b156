// The Debian package, built from this build directory, unpacked into a scratch root and run
// from there.

#include "CliProcess.h"

#include <QDirIterator>
#include <QStandardPaths>

namespace {

// Ten minutes per tool run, which has to cover cpack building the whole package.
constexpr int kPackageTimeoutMs = 600000;

struct SToolRun {
    int exitCode = -1;
    QString output;
};

// Standard output and error are merged into one text. On a timeout the tool is killed and the
// result keeps exitCode -1 with empty output.
SToolRun RunTool(const QString& program, const QStringList& arguments, const QString& directory = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(program, arguments);
    process.closeWriteChannel();
    SToolRun run;
    if (!process.waitForFinished(kPackageTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

TEST(CliPackage, InstallsIntoAScratchRootWhereTheTerminalFrontEndRuns)
{
    // Skips when the windowed program is not built, when the build has no CPack configuration, or
    // when dpkg-deb is not on the PATH.
    if (!PACKAGE_PROGRAMS_BUILT)
        GTEST_SKIP() << "the windowed program tarnwick is not part of this build yet";
    const QString buildDir = QStringLiteral(BUILD_DIR);
    if (!QFile::exists(buildDir + QStringLiteral("/CPackConfig.cmake")))
        GTEST_SKIP() << "this build has no package configuration";
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkgDeb.isEmpty())
        GTEST_SKIP() << "dpkg-deb is not installed";

    QTemporaryDir scratch;
    const QString outDir = scratch.filePath(QStringLiteral("out"));
    // Runs cpack with the DEB generator from the build directory and writes the package into the
    // scratch out folder.
    const SToolRun cpack = RunTool(QStringLiteral(CPACK_PROGRAM),
                                   {"-G", "DEB", "--config", buildDir + "/CPackConfig.cmake", "-B", outDir},
                                   buildDir);
    ASSERT_EQ(cpack.exitCode, 0) << qPrintable(cpack.output);
    // Only the first .deb that the iterator finds is checked.
    QDirIterator debs(outDir, {QStringLiteral("*.deb")}, QDir::Files);
    ASSERT_TRUE(debs.hasNext()) << qPrintable(cpack.output);
    const QString deb = debs.next();

    // dpkg-deb -f prints the named control field of the package.
    const SToolRun package = RunTool(dpkgDeb, {"-f", deb, "Package"});
    EXPECT_EQ(package.output.trimmed(), QStringLiteral("tarnwick"));
    const SToolRun depends = RunTool(dpkgDeb, {"-f", deb, "Depends"});
    EXPECT_TRUE(depends.output.contains(QStringLiteral("libqt6core6"))) << qPrintable(depends.output);

    const QString root = scratch.filePath(QStringLiteral("root"));
    // dpkg-deb -x only extracts the package files under root; nothing is installed into the
    // system.
    const SToolRun unpack = RunTool(dpkgDeb, {"-x", deb, root});
    ASSERT_EQ(unpack.exitCode, 0) << qPrintable(unpack.output);
    for (const char* path : {"usr/bin/tarnwick", "usr/bin/tarnwick-cli", "usr/bin/tarnwick-loggersim",
                             "usr/share/applications/tarnwick.desktop",
                             "usr/share/icons/hicolor/64x64/apps/tarnwick.png",
                             "usr/lib/udev/rules.d/60-tarnwick-loggers.rules"})
        EXPECT_TRUE(QFile::exists(root + QLatin1Char('/') + QLatin1String(path))) << path;

    // The unpacked simulator registers a port that the unpacked front end then lists.
    CCliHome home;
    // A plain QProcess is used here because CSimLogger always starts the simulator from the build
    // tree, not from the unpacked root.
    QProcess sim;
    sim.setProcessEnvironment(home.env);
    sim.start(root + QStringLiteral("/usr/bin/tarnwick-loggersim"), {"--port", "150", "--quiet"});
    // This waits only for some output; readLine below expects the whole first line to have arrived
    // by then.
    ASSERT_TRUE(sim.waitForReadyRead(CCliHome::kStartTimeoutMs));
    // section(' ', 1) keeps only the second word of the ready line, which is the device path.
    const QString device = QString::fromUtf8(sim.readLine()).trimmed().section(QLatin1Char(' '), 1);

    const SCliRun ports = RunCli(home, {"ports"}, root + QStringLiteral("/usr/bin/tarnwick-cli"));
    // The simulator is terminated only after the listing, so its port stays registered while the
    // front end runs.
    sim.terminate();
    sim.waitForFinished(CCliHome::kStartTimeoutMs);
    EXPECT_EQ(ports.exitCode, 0) << qPrintable(ports.err);
    EXPECT_TRUE(ports.out.contains(QStringLiteral("COM150\t%1\t").arg(device))) << qPrintable(ports.out);
}

} // namespace
