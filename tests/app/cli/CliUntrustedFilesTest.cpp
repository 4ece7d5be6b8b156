// tarnwick-cli against what anyone can leave in the user's folders and on its command line:
// FIFOs, device nodes, oversized files and links where files belong. Each run ends within a
// short limit; a FIFO opened the ordinary way would block it for good.

#include "CliProcess.h"
#include "PtyPair.h"

#include <QFileInfo>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Every run here fails or lists at once; one still running after this hangs.
constexpr int kHangLimitMs = 10000;

// The same run formatter as the other test file; the two-argument arg() keeps '%' sequences in the
// output from being replaced.
std::string Show(const SCliRun& run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

// The program's folder under the config home; the port directory and the settings file live in it.
QString TarnwickFolder(const CCliHome& home)
{
    return home.ConfigHome() + QStringLiteral("/Orvane Raduvavivov/Tarnwick");
}

// True only when the file opened and every byte was written.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Owner-only FIFO; it fails when something already exists at the path.
bool MakeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// The scene of one case: a private home with a port directory, and a pseudo-terminal that
// is a real serial device for entries that need one.
struct SScene {
    // Declared before `ports`, whose initializer reads it; members are built in declaration order.
    CCliHome home;
    CPtyPair pty;
    QString ports = TarnwickFolder(home) + QStringLiteral("/ports");

    SScene() { QDir().mkpath(ports); }
    QString Entry(const char* name) const { return ports + QLatin1Char('/') + QLatin1String(name); }
    // Creates a symbolic link named after the port entry, pointing at target; it fails if the
    // entry already exists.
    bool Link(const QString& target, const char* name) const { return QFile::link(target, Entry(name)); }
    // The placeholders {pty}, {ports} and {home} filled in.
    QString Fill(const char* text) const
    {
        // Fills in the placeholders, so "{home}/plain" becomes the home's path followed by
        // "/plain".
        return QString::fromUtf8(text)
            .replace(QStringLiteral("{pty}"), pty.SlavePath())
            .replace(QStringLiteral("{ports}"), ports)
            .replace(QStringLiteral("{home}"), home.Path());
    }
};

struct SConfigCase {
    const char* name;
    // Sets up the case's files; false means the setup itself failed, and the test stops at its
    // ASSERT.
    std::function<bool(const SScene&)> place;
    QStringList arguments;
    int exitCode;
    // Placeholders are filled before comparing, and the text may sit anywhere in the output.
    const char* output; // a whole line or lines of standard output
};

// Gives gtest the case's name to print, instead of the raw bytes of a struct that holds a
// std::function.
void PrintTo(const SConfigCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliConfigFolder : public testing::TestWithParam<SConfigCase> {};

// The CLI runs against a prepared port directory under the short hang limit. Its output must hold
// the expected lines, and no escape, bell or CSI character may reach stdout or stderr.
TEST_P(CliConfigFolder, SpecialFilesAreIgnoredAndSaidWithoutHanging)
{
    const SConfigCase& c = GetParam();
    SScene scene;
    // Needed in every case, since Fill substitutes the pty's path even where no entry uses it.
    ASSERT_TRUE(scene.pty.IsValid());
    ASSERT_TRUE(c.place(scene));
    const SCliRun run = RunCli(scene.home, c.arguments, QStringLiteral(CLI_PROGRAM_PATH), kHangLimitMs);
    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
    EXPECT_TRUE(WithoutPortLabel(run.out).contains(scene.Fill(c.output)))
        << scene.Fill(c.output).toStdString() << "\n" << Show(run);
    // Whatever a name or a link holds, nothing of it steers the terminal.
    for (const QChar control : {QChar(0x1b), QChar(0x07), QChar(0x9b)})
        EXPECT_FALSE(run.out.contains(control) || run.err.contains(control)) << Show(run);
}

// Name-file content that on its own would mark the port as a USB logger.
const QByteArray kLoggerName = "VK3400 USB UART\n";

// The entry is a real terminal, but its name file is a FIFO, which would block a reader with no
// writer.
bool NameFifo(const SScene& s)
{
    return s.Link(s.pty.SlavePath(), "COM7") && MakeFifo(s.Entry("COM7.name"));
}

// /dev/null is a character device but not a terminal.
bool NotATerminal(const SScene& s)
{
    return s.Link(QStringLiteral("/dev/null"), "COM7");
}

// A port entry linking to a file whose name retitles the terminal window.
const QByteArray kSteeringName = "evil\x1b]2;PWNED\x07";

// The file is created under a name holding control characters; the printed path must come out
// without them, as the expected lines show.
bool LinkToASteeringName(const SScene& s)
{
    const QString file = s.home.FilePath(QString::fromUtf8(kSteeringName));
    return WriteBytes(file, "not a port\n") && s.Link(file, "COM7");
}

// A regular file stands behind the entry, yet its name file reads like a logger's. ports lists it
// with that name and a note, and detect --usb picks COM7, then refuses it.
bool PlainFileNamedLikeALogger(const SScene& s)
{
    const QString file = s.home.FilePath(QStringLiteral("plain"));
    return WriteBytes(file, "not a port\n") && s.Link(file, "COM7") && WriteBytes(s.Entry("COM7.name"), kLoggerName);
}

// A logger's name that speaks of another port than its own entry's.
bool NameNamingAnotherPort(const SScene& s)
{
    // The entry is COM201 but its name mentions COM210. It is not taken as a logger, neither when
    // searched for nor when pinned with --usb-port.
    return s.Link(s.pty.SlavePath(), "COM201") && WriteBytes(s.Entry("COM201.name"), "VK3400 USB UART COM210\n");
}

// A name that only Unicode's letter case makes a logger's: U, the long s, b.
bool NameWithALongS(const SScene& s)
{
    // The two bytes are UTF-8 for the long s; only a Unicode case fold would make "Uſb" read as
    // "USB".
    return s.Link(s.pty.SlavePath(), "COM201") && WriteBytes(s.Entry("COM201.name"), "VK3400 U\xc5\xbf" "b UART\n");
}

bool EntryIsTheTerminal(const SScene& s)
{
    // /dev/tty stands for whichever terminal controls the process opening it.
    return s.Link(QStringLiteral("/dev/tty"), "COM209");
}

// SettingsAreAFifo puts a FIFO where the settings file belongs; detect must still end within the
// limit with its ordinary port error.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliConfigFolder,
    testing::Values(
        SConfigCase{"NameIsAFifo", NameFifo, {"ports"}, 0, "COM7\t{pty}\tCOM7 [COM7.name ignored: a FIFO]\t-\n"},
        SConfigCase{"NameIsAFifoDetectUsb", NameFifo, {"detect", "--usb"}, 1, "Error: No USB device found.\n"},
        SConfigCase{"NameIsAFifoDownloadUsb", NameFifo, {"download", "--usb", "--no"}, 1,
                    "Error: No USB device found.\n"},
        SConfigCase{"NameOverTheLimit",
                    [](const SScene& s) {
                        return s.Link(s.pty.SlavePath(), "COM7")
                            && WriteBytes(s.Entry("COM7.name"), kLoggerName + QByteArray(600, 'x'));
                    },
                    {"ports"}, 0, "COM7\t{pty}\tCOM7 [COM7.name ignored: larger than 512 bytes]\t-\n"},
        SConfigCase{"NameIsAFolder",
                    [](const SScene& s) {
                        return s.Link(s.pty.SlavePath(), "COM7") && QDir().mkpath(s.Entry("COM7.name"));
                    },
                    {"ports"}, 0, "COM7\t{pty}\tCOM7 [COM7.name ignored: a directory]\t-\n"},
        SConfigCase{"EntryIsNotATerminal", NotATerminal, {"ports"}, 0,
                    "COM7\t/dev/null\tCOM7 [not a serial device: a character device that is not a terminal]\t-\n"},
        SConfigCase{"EntryIsNotATerminalDetect", NotATerminal, {"detect", "--rs232", "7"}, 1,
                    "Error: COM7 in use or does not exist.\n"
                    "Not a serial device: /dev/null is a character device that is not a terminal.\n"},
        // Finding 5: the link's target was printed raw in "Not a serial device: …".
        SConfigCase{"LinkTargetWithControlsDetect", LinkToASteeringName, {"detect", "--rs232", "7"}, 1,
                    "Error: COM7 in use or does not exist.\n"
                    "Not a serial device: {home}/evil]2;PWNED is a regular file.\n"},
        SConfigCase{"LinkTargetWithControlsPorts", LinkToASteeringName, {"ports"}, 0,
                    "COM7\t{home}/evil]2;PWNED\tCOM7 [not a serial device: a regular file]\t-\n"},
        SConfigCase{"EntryIsAFile", PlainFileNamedLikeALogger, {"ports"}, 0,
                    "COM7\t{home}/plain\tVK3400 USB UART (COM7) [not a serial device: a regular file]\t-\n"},
        SConfigCase{"EntryIsAFileDetectUsb", PlainFileNamedLikeALogger, {"detect", "--usb"}, 1,
                    "Error: COM7 in use or does not exist.\n"
                    "Not a serial device: {home}/plain is a regular file.\n"},
        SConfigCase{"EntryIsAFileDownloadUsb", PlainFileNamedLikeALogger, {"download", "--usb", "--no"}, 1,
                    "Error: COM7 in use or does not exist.\n"
                    "Not a serial device: {home}/plain is a regular file.\n"},
        SConfigCase{"EntryIsAFifoDetect", [](const SScene& s) { return MakeFifo(s.Entry("COM7")); },
                    {"detect", "--rs232", "7"}, 1,
                    "Error: COM7 in use or does not exist.\nNot a serial device: {ports}/COM7 is a FIFO.\n"},
        SConfigCase{"NameNamesAnotherPortDetectUsb", NameNamingAnotherPort, {"detect", "--usb"}, 1,
                    "Error: No USB device found.\n"},
        SConfigCase{"NameNamesAnotherPortPinned", NameNamingAnotherPort,
                    {"detect", "--all", "--usb-port", "COM201", "--json"}, 1,
                    "{\"event\":\"status\",\"port\":\"COM201\",\"text\":\"Error: No USB device found.\"}\n"},
        SConfigCase{"NameWithALongSIsNoLogger", NameWithALongS, {"detect", "--usb"}, 1,
                    "Error: No USB device found.\n"},
        SConfigCase{"EntryIsTheTerminalPorts", EntryIsTheTerminal, {"ports"}, 0,
                    "COM209\t/dev/tty\tCOM209 [not a serial device: the controlling terminal]\t-\n"},
        SConfigCase{"EntryIsTheTerminalDetect", EntryIsTheTerminal, {"detect", "--rs232", "209"}, 1,
                    "Error: COM209 in use or does not exist.\n"
                    "Not a serial device: /dev/tty is the controlling terminal.\n"},
        SConfigCase{"EntryIsAPseudoTerminalMaster",
                    [](const SScene& s) { return s.Link(QStringLiteral("/dev/ptmx"), "COM209"); },
                    {"detect", "--rs232", "209"}, 1,
                    "Error: COM209 in use or does not exist.\n"
                    "Not a serial device: /dev/ptmx is a pseudo-terminal master.\n"},
        SConfigCase{"SettingsAreAFifo",
                    [](const SScene& s) { return MakeFifo(TarnwickFolder(s.home) + QStringLiteral("/registry.reg")); },
                    {"detect", "--rs232", "250"}, 1, "Error: COM250 in use or does not exist.\n"}),
    [](const testing::TestParamInfo<SConfigCase>& info) { return std::string(info.param.name); });

// The user's own terminal behind a port entry, as /dev/tty or under its own name: refused
// before it is opened, so no protocol byte reaches the screen and the terminal keeps its
// settings (echo, line editing, speed).
class CliOwnTerminal : public testing::TestWithParam<const char*> {};

// A link leads COM209 to the pty, either through /dev/tty or by its own path. The CLI, whose
// controlling terminal is that pty, must refuse the entry, leave the line settings as they were,
// and send nothing.
TEST_P(CliOwnTerminal, IsNoSerialPortAndKeepsItsSettings)
{
    SScene scene;
    ASSERT_TRUE(scene.pty.IsValid());
    // The parameter is either "/dev/tty" or "{pty}", filled in with the pty's path.
    const QString target = scene.Fill(GetParam());
    ASSERT_TRUE(scene.Link(target, "COM209"));
    const QByteArray terminal = QFile::encodeName(scene.pty.SlavePath());
    // O_NOCTTY keeps the test process from taking the pty as its own controlling terminal; this
    // descriptor only observes the settings.
    const int watch = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(watch, &before), 0);

    // The program runs in a session of its own whose controlling terminal is the test's one.
    const SCliRun run = RunCli(scene.home, {"detect", "--rs232", "209"}, QStringLiteral(CLI_PROGRAM_PATH),
                               kHangLimitMs, [terminal] {
                                   // setsid starts a new session with no controlling terminal. A
                                   // session leader that then opens a terminal without O_NOCTTY
                                   // acquires it, and closing the descriptor keeps it, so /dev/tty
                                   // in the program means the pty. If setsid fails, nothing is
                                   // opened.
                                   if (::setsid() >= 0) {
                                       const int fd = ::open(terminal.constData(), O_RDWR);
                                       if (fd >= 0)
                                           ::close(fd);
                                   }
                               });
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    // The message names the link's target as written, /dev/tty or the pty's path.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Not a serial device: %1 is the controlling terminal.\n").arg(target)))
        << Show(run);
    termios after{};
    ASSERT_EQ(::tcgetattr(watch, &after), 0);
    // Local and input modes hold echo and line editing, and the output speed is the line speed;
    // all must be as before.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    // Nothing may be waiting on the other side of the pair.
    EXPECT_EQ(scene.pty.ReadUpTo(1, 100), QByteArray()) << "nothing was sent to the terminal";
    ::close(watch);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliOwnTerminal, testing::Values("/dev/tty", "{pty}"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Index 0 is the "/dev/tty" parameter and index 1 the "{pty}" one.
                             return std::string(info.index == 0 ? "AsDevTty" : "UnderItsOwnName");
                         });

// Under umask 000 a download attempt writes its record line; every folder it makes on the way
// (the state home, the maker's, Tarnwick's) is the user's alone all the same.
TEST(CliFolders, MadeUnderAnOpenUmaskAreTheUsersAlone)
{
    CCliHome home;
    // COM250 does not exist, so the download fails with 1, but only after its record line is
    // written. umask(0) runs only in the child.
    const SCliRun run = RunCli(home, {"download", "--rs232", "250", "--no"}, QStringLiteral(CLI_PROGRAM_PATH),
                               kHangLimitMs, [] { ::umask(0); });
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    ASSERT_TRUE(QFileInfo::exists(home.ServiceRecordPath())) << Show(run);
    for (const QString& folder : {home.StateHome(), home.StateHome() + QStringLiteral("/Orvane Raduvavivov"),
                                  home.StateHome() + QStringLiteral("/Orvane Raduvavivov/Tarnwick")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
        // 07777 keeps the setuid, setgid and sticky bits too, so each folder must be exactly
        // owner-only.
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(0700)) << folder.toStdString();
    }
}

struct STraceCase {
    const char* name;
    // Puts something at `path`, or names another path; returns the trace path, empty when it
    // cannot.
    std::function<QString(const QString& path, const CCliHome& home)> place;
    // The refusal message names this kind, as in "refusing the trace file ...: it is a FIFO, not a
    // regular file".
    const char* refusal; // the kind named on stderr with exit 2; nullptr: the trace is written
    // Checked only when the trace is written: a new file gets 0600, while a file that already
    // existed keeps its own mode.
    int mode;            // permissions of the written trace
};

void PrintTo(const STraceCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliTraceTarget : public testing::TestWithParam<STraceCase> {};

// The user's own file that a link might lead the trace to.
const QByteArray kPrivateText = "private\n";

// The trace path is made a new file, an existing file, a link, a FIFO, a device or a folder. Only
// a regular file is written to. Anything else is refused with exit 2, and the owner-only private
// file stays as it was.
TEST_P(CliTraceTarget, OnlyARegularFileIsWritten)
{
    const STraceCase& c = GetParam();
    CCliHome home;
    const QString privateFile = home.FilePath(QStringLiteral("private.txt"));
    ASSERT_TRUE(WriteBytes(privateFile, kPrivateText));
    ASSERT_TRUE(QFile::setPermissions(privateFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Each case gets the same candidate path inside the home and may return another one, as
    // DeviceNode does.
    const QString path = c.place(home.FilePath(QStringLiteral("trace.txt")), home);
    ASSERT_FALSE(path.isEmpty());

    const SCliRun run = RunCli(home, {"detect", "--rs232", "250", "--trace", path},
                               QStringLiteral(CLI_PROGRAM_PATH), kHangLimitMs);

    QFile privateCopy(privateFile);
    ASSERT_TRUE(privateCopy.open(QIODevice::ReadOnly));
    // Checked before the branch, so no case may have written through to the private file.
    EXPECT_EQ(privateCopy.readAll(), kPrivateText);
    if (c.refusal) {
        EXPECT_EQ(run.exitCode, 2) << Show(run);
        EXPECT_TRUE(run.out.isEmpty()) << Show(run);
        EXPECT_EQ(run.err, QStringLiteral("tarnwick-cli: refusing the trace file %1: it is %2, not a regular file\n")
                               .arg(path, QLatin1String(c.refusal)))
            << Show(run);
        // A dangling link's target must not have been created by following it.
        EXPECT_FALSE(QFileInfo::exists(home.FilePath(QStringLiteral("elsewhere.txt"))));
        return;
    }
    // Exit 1 comes from the missing COM250, after the trace has recorded the failed open.
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    QFile trace(path);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    EXPECT_TRUE(text.contains(" = open COM250 (no device) 115200 baud: ")) << text.constData();
    // An existing trace is replaced, not appended to.
    EXPECT_FALSE(text.contains("old trace")) << text.constData();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.mode));
}

// Returns path when the link was made and an empty string otherwise, which fails the ASSERT.
QString Linked(const QString& target, const QString& path)
{
    return QFile::link(target, path) ? path : QString();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliTraceTarget,
    testing::Values(
        STraceCase{"NewFileIsPrivate", [](const QString& path, const CCliHome&) { return path; }, nullptr, 0600},
        STraceCase{"ExistingFileIsReplaced",
                   [](const QString& path, const CCliHome&) {
                       // Leaves "old trace" in a file readable by group and others (0644), so the
                       // test can show the old text is gone and the mode kept.
                       const bool placed = WriteBytes(path, "old trace\n")
                           && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther);
                       return placed ? path : QString();
                   },
                   nullptr, 0644},
        STraceCase{"LinkToAPrivateFile",
                   [](const QString& path, const CCliHome& home) {
                       return Linked(home.FilePath(QStringLiteral("private.txt")), path);
                   },
                   "a symbolic link", 0},
        STraceCase{"DanglingLink",
                   [](const QString& path, const CCliHome& home) {
                       return Linked(home.FilePath(QStringLiteral("elsewhere.txt")), path);
                   },
                   "a symbolic link", 0},
        STraceCase{"FifoWithoutReader",
                   [](const QString& path, const CCliHome&) { return MakeFifo(path) ? path : QString(); },
                   "a FIFO", 0},
        STraceCase{"DeviceNode", [](const QString&, const CCliHome&) { return QStringLiteral("/dev/null"); },
                   "a character device", 0},
        STraceCase{"Folder",
                   [](const QString& path, const CCliHome&) { return QDir().mkpath(path) ? path : QString(); },
                   "a directory", 0}),
    [](const testing::TestParamInfo<STraceCase>& info) { return std::string(info.param.name); });

} // namespace
