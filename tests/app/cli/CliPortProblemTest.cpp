// tarnwick-cli against ports it cannot use: missing, held by another program, or closed to the
// user by their permissions (run as the unprivileged user nobody); and against a machine without
// settings or without a logger port. The text names the reason and the way out; JSON names the
// failure.

#include "CliProcess.h"
#include "PtyPair.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every run here fails at the open or lists at once.
constexpr int kRunLimitMs = 20000;
constexpr uid_t kNobody = 65534;

std::string Show(const SCliRun& run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

QString OwnProgramName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// A group other than root to give a port to, or nullptr.
const group* PortGroup()
{
    for (const char* name : {"dialout", "uucp", "tty"}) {
        const group* entry = ::getgrnam(name);
        if (entry != nullptr && entry->gr_gid != 0)
            return entry;
    }
    return nullptr;
}

// The home and a pseudo-terminal registered as COM7, and what the case does to them.
struct SScene {
    CCliHome home;
    CPtyPair pty;
    int holder = -1; // the descriptor through which the test holds the port, as another program would

    SScene()
    {
        QDir().mkpath(Ports());
        QFile::link(pty.SlavePath(), Ports() + QStringLiteral("/COM7"));
    }
    ~SScene()
    {
        if (holder >= 0)
            ::close(holder);
    }
    QString Ports() const { return home.ConfigHome() + QStringLiteral("/Orvane Raduvavivov/Tarnwick/ports"); }

    // The port held the way a program that wants it alone holds it: a lock, and the tty's
    // exclusive mark, which keeps out every plain user at the open itself.
    bool Hold()
    {
        holder = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0 && ::ioctl(holder, TIOCEXCL) == 0;
    }
    bool Permit(mode_t mode, gid_t group) const
    {
        const QByteArray path = QFile::encodeName(pty.SlavePath());
        return ::chown(path.constData(), 0, group) == 0 && ::chmod(path.constData(), mode) == 0;
    }
    // The placeholders {pty}, {ports}, {pid}, {program} and {group} filled in.
    QString Fill(const char* text) const
    {
        const group* portGroup = PortGroup();
        return QString::fromUtf8(text)
            .replace(QStringLiteral("{pty}"), pty.SlavePath())
            .replace(QStringLiteral("{ports}"), Ports())
            .replace(QStringLiteral("{pid}"), QString::number(::getpid()))
            .replace(QStringLiteral("{program}"), OwnProgramName())
            .replace(QStringLiteral("{group}"), portGroup ? QString::fromLocal8Bit(portGroup->gr_name) : QString());
    }
};

// Runs tarnwick-cli as nobody: setpriv drops every id and group of root's. Nobody must reach
// the program and the home, so the home is opened up to everyone; the port itself stays as the
// case made it.
SCliRun RunAsNobody(const SScene& scene, const QStringList& arguments)
{
    for (QDirIterator it(scene.home.Path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QFileInfo entry = it.nextFileInfo();
        if (entry.isDir() && !entry.isSymLink())
            ::chmod(QFile::encodeName(entry.filePath()).constData(), 0755);
    }
    ::chmod(QFile::encodeName(scene.home.Path()).constData(), 0755);
    const QString nobody = QString::number(kNobody);
    return RunCli(scene.home,
                  QStringList{QStringLiteral("--reuid=") + nobody, QStringLiteral("--regid=") + nobody,
                              QStringLiteral("--clear-groups"), QStringLiteral(CLI_PROGRAM_PATH)} +
                      arguments,
                  QStandardPaths::findExecutable(QStringLiteral("setpriv")), kRunLimitMs);
}

// Why this machine cannot run a case as nobody; empty when it can.
QString CannotRunAsNobody()
{
    if (::geteuid() != 0)
        return QStringLiteral("becoming nobody takes root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("no setpriv to become nobody with");
    SScene probe;
    const SCliRun run = RunAsNobody(probe, {QStringLiteral("--version")});
    if (run.exitCode != 0)
        return QStringLiteral("nobody cannot run %1 (a folder on its way closed to others?): %2")
            .arg(QStringLiteral(CLI_PROGRAM_PATH), run.err.trimmed());
    return {};
}

struct SPortCase {
    const char* name;
    std::function<bool(SScene&)> place; // makes the port the way the case needs it
    bool asNobody;
    QStringList arguments;
    const char* lines;   // what follows the status, placeholders filled in
    const char* failure; // the JSON result's failure
};

void PrintTo(const SPortCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliPortProblem : public testing::TestWithParam<SPortCase> {};

TEST_P(CliPortProblem, NamesTheProblemBelowTheStatusAndInTheResult)
{
    const SPortCase& c = GetParam();
    if (c.asNobody) {
        static const QString reason = CannotRunAsNobody();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }
    if (c.asNobody || QString::fromLatin1(c.lines).contains(QStringLiteral("{group}"))) {
        if (PortGroup() == nullptr)
            GTEST_SKIP() << "no group other than root to give the port to";
    }
    SScene scene;
    ASSERT_TRUE(scene.pty.IsValid());
    ASSERT_TRUE(c.place(scene));
    const auto run = [&](const QStringList& extra) {
        return c.asNobody ? RunAsNobody(scene, c.arguments + extra)
                          : RunCli(scene.home, c.arguments + extra, QStringLiteral(CLI_PROGRAM_PATH), kRunLimitMs);
    };

    const SCliRun text = run({});
    EXPECT_EQ(text.exitCode, 1) << Show(text);
    // A Download ends with what the logger is left in, after the reason.
    const bool download = c.arguments.contains(QStringLiteral("download"));
    const QString expected = QStringLiteral("Error: COM7 in use or does not exist.\n") + scene.Fill(c.lines) +
        (download ? QStringLiteral("The logger is left unchanged: nothing was sent that changes it.\n") : QString());
    EXPECT_TRUE(WithoutPortLabel(text.out).endsWith(expected)) << expected.toStdString() << "\n" << Show(text);

    const SCliRun json = run({QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 1) << Show(json);
    const QStringList events = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(events.isEmpty()) << Show(json);
    const QJsonObject result = QJsonDocument::fromJson(events.last().toUtf8()).object();
    EXPECT_EQ(result.value(QStringLiteral("event")).toString(), QStringLiteral("result"));
    EXPECT_EQ(result.value(QStringLiteral("failure")).toString(), QString::fromLatin1(c.failure));
    EXPECT_EQ(result.value(QStringLiteral("detail")).toString() + QLatin1Char('\n'), scene.Fill(c.lines))
        << Show(json);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliPortProblem,
    testing::Values(
        SPortCase{"Missing",
                  [](SScene& s) {
                      return QFile::remove(s.Ports() + QStringLiteral("/COM7")) &&
                             QFile::link(s.Ports() + QStringLiteral("/unplugged"), s.Ports() + QStringLiteral("/COM7"));
                  },
                  false, {"detect", "--rs232", "7"}, "No such port: there is no {ports}/unplugged on this computer.\n",
                  "no port"},
        SPortCase{"HeldByAnotherProgram", [](SScene& s) { return s.Hold(); }, false, {"detect", "--rs232", "7"},
                  "Port busy: {pty} is held by process {pid} ({program}); end that program, then try again.\n",
                  "port busy"},
        // The holder runs as root: a plain user may not look at its descriptors.
        SPortCase{"HeldByAnotherUsersProgram", [](SScene& s) { return s.Permit(0666, 0) && s.Hold(); }, true,
                  {"download", "--rs232", "7", "--yes"},
                  "Port busy: another program holds {pty}, one that this user may not look at; its user or "
                  "the administrator can end it.\n",
                  "port busy"},
        SPortCase{"OnlyForRoot", [](SScene& s) { return s.Permit(0600, 0); }, true, {"detect", "--rs232", "7"},
                  "No permission to open {pty}: ask the administrator for access to it.\n", "no access"},
        SPortCase{"RootsGroupOnly", [](SScene& s) { return s.Permit(0660, 0); }, true, {"detect", "--rs232", "7"},
                  "No permission to open {pty}: ask the administrator for access to it.\n", "no access"},
        SPortCase{"GroupMayOnlyWrite",
                  [](SScene& s) { return s.Permit(0620, PortGroup()->gr_gid); }, true, {"detect", "--rs232", "7"},
                  "No permission to open {pty}: ask the administrator for access to it.\n", "no access"},
        SPortCase{"GroupMayUseIt",
                  [](SScene& s) { return s.Permit(0660, PortGroup()->gr_gid); }, true, {"detect", "--rs232", "7"},
                  "No permission to open {pty}: join its group ({group}), then log in again.\n", "no access"}),
    [](const testing::TestParamInfo<SPortCase>& info) { return std::string(info.param.name); });

TEST(CliPorts, MarksThePortsThisUserMayNotOpen)
{
    static const QString reason = CannotRunAsNobody();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const group* portGroup = PortGroup();
    if (portGroup == nullptr)
        GTEST_SKIP() << "no group other than root to give the port to";
    SScene scene;
    ASSERT_TRUE(scene.pty.IsValid());
    ASSERT_TRUE(scene.Permit(0660, portGroup->gr_gid));

    const SCliRun text = RunAsNobody(scene, {QStringLiteral("ports")});
    EXPECT_EQ(text.exitCode, 0) << Show(text);
    EXPECT_TRUE(text.out.contains(scene.Fill("COM7\t{pty}\tCOM7 [no access for this user: join group {group}]\t-\n")))
        << Show(text);

    const SCliRun json = RunAsNobody(scene, {QStringLiteral("ports"), QStringLiteral("--json")});
    bool seen = false;
    for (const QString& line : json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value(QStringLiteral("port")).toString() != QLatin1String("COM7"))
            continue;
        seen = true;
        EXPECT_FALSE(event.value(QStringLiteral("access")).toBool(true)) << qPrintable(line);
    }
    EXPECT_TRUE(seen) << Show(json);

    // Root may open every port: nothing is marked.
    const SCliRun asRoot = RunCli(scene.home, {QStringLiteral("ports")});
    EXPECT_TRUE(asRoot.out.contains(scene.Fill("COM7\t{pty}\tCOM7\t-\n"))) << Show(asRoot);
}

TEST(CliFirstRun, WithoutSettingsTalksToCom1InRs232ModeAsTheWindowDoes)
{
    for (const QStringList& extra : {QStringList(), QStringList{QStringLiteral("--json")}}) {
        SCOPED_TRACE(extra.join(QLatin1Char(' ')).toStdString());
        CCliHome home; // no settings file at all
        CSimLogger sim(home, {"--model", "VK3100", "--firmware", "1.73", "--port", "1"});
        ASSERT_TRUE(sim.Ready());
        const SCliRun run = RunCli(home, QStringList{QStringLiteral("detect")} + extra);
        EXPECT_EQ(run.exitCode, 0) << Show(run);
        EXPECT_FALSE(run.out.contains(QStringLiteral("Please enter an integer"))) << Show(run);
        EXPECT_TRUE(run.out.contains(QStringLiteral("Current firmware 1.73 detected."))) << Show(run);
        EXPECT_TRUE(sim.Stop().contains("frames_received=0\n"));
    }
}

TEST(CliNoUsbLogger, ListsThePortsSeenAndTheNamesALoggerPortHas)
{
    SScene scene;
    ASSERT_TRUE(scene.pty.IsValid());
    QFile name(scene.Ports() + QStringLiteral("/COM7.name"));
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("FT232R USB UART\n");
    name.close();

    const SCliRun run = RunCli(scene.home, {QStringLiteral("detect"), QStringLiteral("--usb")},
                               QStringLiteral(CLI_PROGRAM_PATH), kRunLimitMs);
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << Show(run);
    EXPECT_EQ(lines[0], QStringLiteral("Error: No USB device found."));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Serial ports seen: "))) << Show(run);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("FT232R USB UART (COM7)"))) << Show(run);
    // Every pattern of the discovery table, as a user would compare a port's name with it.
    EXPECT_EQ(lines[2],
              QStringLiteral("A logger's USB port is found by its name, which holds (in any letter case) VK3550B + "
                             "LOGGER + USB, VK3550 + MULTICHANNEL + LOGGER, or USB + UART + one of VK3400, "
                             "VK3100B, VK3100, PM7710Q, GRDX GRAPHING, GRDX, GWY, VK5200, VKT300B, VK3800, "
                             "VK3330, VK3650, ZRA4800, VKARR."));
}

} // namespace
