// What a port entry's node is: the group a user must join for a device node, as the
// permission message names it, and which terminals are no serial ports.
#include "platform/SerialNode.h"

#include "PtyPair.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

TEST(DeviceGroupName, IsTheGroupOfTheNodeBehindTheLinkAndEmptyWithoutOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("ttyFAKE"));
    {
        QFile file(node);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString link = dir.filePath(QStringLiteral("COM5"));
    ASSERT_TRUE(QFile::link(node, link));
    const struct group* own = ::getgrgid(::getegid()); // a new file takes the creator's group
    ASSERT_NE(own, nullptr);
    const QString ownGroup = QString::fromLocal8Bit(own->gr_name);

    const std::pair<QString, QString> cases[] = {
        {node, ownGroup},
        {link, ownGroup},
        {dir.filePath(QStringLiteral("missing")), QString()},
        {QString(), QString()},
    };
    for (const auto& [path, group] : cases)
        EXPECT_EQ(DeviceGroupName(path), group) << path.toStdString();
}

// The kernel's table of tty drivers as a desktop machine has it.
const QByteArray kDriverTable = "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                                "/dev/console         /dev/console    5       1 system:console\n"
                                "/dev/ptmx            /dev/ptmx       5       2 system\n"
                                "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
                                "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                                "acm                  /dev/ttyACM   166 0-255 serial\n"
                                "serial               /dev/ttyS       4 64-111 serial\n"
                                "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                                "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
                                "unknown              /dev/tty        4 1-63 console\n";

// Only serial drivers and pseudo-terminal slaves are ports; every other terminal is refused
// with what it is.
TEST(TerminalDriverType, OnlySerialDriversAndPtySlavesAreSerialPorts)
{
    const struct {
        unsigned major;
        unsigned minor;
        const char* type;
        const char* reason;
    } cases[] = {
        {188, 0, "serial", ""},
        {166, 3, "serial", ""},
        {4, 64, "serial", ""},
        {136, 7, "pty:slave", ""},
        {5, 0, "system:/dev/tty", "the controlling terminal"},
        {5, 1, "system:console", "the system console"},
        {4, 0, "system:vtmaster", "a virtual console"},
        {4, 1, "console", "a virtual console"},
        {4, 63, "console", "a virtual console"},
        {5, 2, "system", "a pseudo-terminal master"},
        {128, 7, "pty:master", "a pseudo-terminal master"},
        {1, 3, "", ""},   // /dev/null: no terminal driver owns it
        {4, 112, "", ""}, // past the serial driver's range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << ":" << c.minor);
        const QByteArray type = TerminalDriverType(kDriverTable, c.major, c.minor);
        EXPECT_EQ(type, QByteArray(c.type));
        if (!type.isEmpty()) {
            EXPECT_EQ(NotSerialTerminalReason(type), QString::fromLatin1(c.reason));
        }
    }
    EXPECT_EQ(NotSerialTerminalReason("pty"), QStringLiteral("a terminal that is not a serial port"));
    EXPECT_EQ(NotSerialTerminalReason("type:9.1"), QStringLiteral("a terminal that is not a serial port"));
}

// The nodes themselves, links followed, as a port entry may point at them.
TEST(NotSerialDeviceReason, TerminalsOfTheUserAndTheSystemAreNoSerialPorts)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM209"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/tty"), link));
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/dev/tty"), QStringLiteral("the controlling terminal")},
        {link, QStringLiteral("the controlling terminal")},
        {QStringLiteral("/dev/ptmx"), QStringLiteral("a pseudo-terminal master")},
        {QStringLiteral("/dev/null"), QStringLiteral("a character device that is not a terminal")},
        {pty.SlavePath(), QString()},
        {dir.path(), QStringLiteral("a directory")},
    };
    for (const auto& [path, reason] : cases)
        EXPECT_EQ(NotSerialDeviceReason(path), reason) << path.toStdString();
}

// The user's own terminal is refused under its own name too (/dev/pts/N), not only as /dev/tty.
TEST(NotSerialDeviceReason, OwnTerminalUnderItsOwnNameIsRefused)
{
    CPtyPair own;
    CPtyPair other;
    ASSERT_TRUE(own.IsValid() && other.IsValid());
    // A child in a session of its own, whose controlling terminal is `own`, reports what it
    // is told of both terminals: 1 for each that is refused as the controlling terminal.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        char answer[2] = {'x', 'x'};
        if (::setsid() >= 0) {
            // Opened without O_NOCTTY by a session leader without a terminal: it becomes its
            // controlling terminal.
            const int fd = ::open(own.SlavePath().toLocal8Bit().constData(), O_RDWR);
            if (fd >= 0) {
                const QString controlling = QStringLiteral("the controlling terminal");
                answer[0] = NotSerialDeviceReason(own.SlavePath()) == controlling ? '1' : '0';
                answer[1] = NotSerialDeviceReason(other.SlavePath()).isEmpty() ? '0' : '1';
            }
        }
        (void)!::write(report[1], answer, sizeof answer);
        ::_exit(0);
    }
    ::close(report[1]);
    char answer[2] = {};
    EXPECT_EQ(::read(report[0], answer, sizeof answer), 2);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(answer[0], '1') << "the own terminal by its name";
    EXPECT_EQ(answer[1], '0') << "another pseudo-terminal";
}

} // namespace
