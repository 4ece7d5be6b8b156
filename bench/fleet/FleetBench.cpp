// Times `tarnwick-cli download --all --yes` for one logger and for eight at once, each a
// simulator program paced at 921600 baud, in a private home. Prints both times, their ratio,
// the CPU share of the updater and every simulator's frame report.

#include "LoggerSimProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

// Simulator i uses COM(kFirstPort + i), so the eight loggers take COM201 to COM208.
constexpr int kFirstPort = 201;
// Each CLI run gets three minutes before it is killed.
constexpr int kRunLimitMs = 180000;
const char* const kPace = "921600";
// Mixed USB models; the first, with the largest image, is also timed alone.
const char* const kModels[] = {"VK3800", "VK3400", "VK3550", "VK5200",
                               "VK3600", "VK3650", "VK3550", "VK3400"};
// std::size gives 8 here. The same count sizes the simulator list, the port range and the printed
// ratio.
constexpr int kLoggers = static_cast<int>(std::size(kModels));

double ChildCpuSeconds()
{
    // RUSAGE_CHILDREN counts only children that have ended and been waited for. The difference
    // taken around a run therefore covers the reaped CLI and leaves out simulators that are still
    // running.
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // User and system parts are summed separately. For example, 1 s 600000 µs of user time plus 0
    // s 500000 µs of system time gives 1 + 1.1 = 2.1 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct SRun {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    QByteArray out;
};

SRun RunCli(const QProcessEnvironment& env, const QStringList& arguments)
{
    SRun run;
    QProcess process;
    process.setProcessEnvironment(env);
    const double cpuBefore = ChildCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(CLI_PROGRAM_PATH), arguments);
    // With stdin closed, any read of input by the CLI sees end of file instead of waiting.
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(kRunLimitMs);
    // The elapsed time is taken before any kill, so a hung run reports about the limit.
    run.seconds = timer.elapsed() / 1000.0;
    if (!ended)
        process.kill();
    // The second wait reaps a killed process, so the CPU figure and the exit status are final
    // before they are read.
    process.waitForFinished();
    run.cpuSeconds = ChildCpuSeconds() - cpuBefore;
    run.out = process.readAllStandardOutput();
    // A run is ok only if it ended within the limit, did not crash, and returned exit code 0.
    run.ok = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

bool StartSim(CLoggerSimProcess& sim, int index, const QProcessEnvironment& env, const QString& home)
{
    QString error;
    // One index picks both the model and the port, so each model keeps its COM number across both
    // phases.
    const QStringList arguments{"--model", kModels[index], "--port", QString::number(kFirstPort + index),
                                "--pace", kPace, "--quiet"};
    if (sim.Start(arguments, env, home, error))
        return true;
    std::fprintf(stderr, "simulator %s did not start: %s\n", kModels[index], qPrintable(error));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The config, runtime and state directories all live in the temporary home, away from the
    // user's own.
    for (const char* name : {"config", "run", "state"})
        QDir().mkpath(home.filePath(QString::fromLatin1(name)));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    // The version URL points at the local machine, so no run fetches a real version file.
    env.insert("TARNWICK_VERSION_URL", "https://127.0.0.1:9/none.xml");

    // One logger alone: the largest image, through the same --all path.
    SRun one;
    {
        CLoggerSimProcess sim;
        if (!StartSim(sim, 0, env, home.path()))
            return 1;
        one = RunCli(env, {"download", "--all", "--yes"});
        // The report is read only after Stop.
        sim.Stop();
        std::printf("1 logger (%s): %.2f s, %s; report:\n%s\n", kModels[0], one.seconds,
                    one.ok ? "updated" : "FAILED", sim.ReadReportText().constData());
    }

    // unique_ptr keeps each simulator object at one address while the vector grows.
    std::vector<std::unique_ptr<CLoggerSimProcess>> sims;
    for (int i = 0; i < kLoggers; ++i) {
        sims.push_back(std::make_unique<CLoggerSimProcess>());
        if (!StartSim(*sims.back(), i, env, home.path()))
            return 1;
    }
    // A single --all run has to update every running simulator. Its output is echoed unchanged.
    const SRun all = RunCli(env, {"download", "--all", "--yes"});
    std::fputs(all.out.constData(), stdout);

    bool intact = true;
    for (int i = 0; i < kLoggers; ++i) {
        sims[size_t(i)]->Stop();
        const QMap<QByteArray, QByteArray> report = sims[size_t(i)]->ReadReport();
        // A logger is intact only if its image is complete, no frame mismatched, and every frame
        // it received matched. One failure keeps intact false for every later logger.
        intact = intact && report.value("image_complete") == "yes" &&
                 report.value("frames_mismatched") == "0" &&
                 report.value("frames_received") == report.value("frames_matching");
        // Newlines in the report become spaces, so each simulator gets one line after its port and
        // model.
        std::printf("COM%d %s: %s", kFirstPort + i, kModels[i],
                    sims[size_t(i)]->ReadReportText().replace('\n', ' ').append('\n').constData());
    }
    // For example, 11.5 s for eight loggers over 10.0 s for one gives 1.150, exactly the goal
    // printed below.
    const double ratio = all.seconds / one.seconds;
    std::printf("\n1 logger:  %.2f s, CPU %.2f s (%.1f %% of one core)\n", one.seconds, one.cpuSeconds,
                100.0 * one.cpuSeconds / one.seconds);
    std::printf("%d loggers: %.2f s, CPU %.2f s (%.1f %% of one core), %s\n", kLoggers, all.seconds,
                all.cpuSeconds, 100.0 * all.cpuSeconds / all.seconds, all.ok ? "all updated" : "NOT all updated");
    std::printf("ratio %d/1: %.3f (goal at most 1.15); every frame intact: %s\n", kLoggers, ratio,
                intact ? "yes" : "NO");
    // Exit 0 needs both runs to succeed and every simulator to be intact. The ratio goal never
    // changes the exit code.
    return all.ok && one.ok && intact ? 0 : 1;
}
