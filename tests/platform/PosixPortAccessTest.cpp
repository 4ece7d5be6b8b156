// What Linux tells about a serial device a user may not use: the errno of a refused open, the
// processes holding the device, and whether a group would let the user in.
#include "PtyPair.h"
#include "TempPortDirectory.h"

#include "platform/PosixPortAccess.h"
#include "platform/PosixSerialDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PosixOpenResultOf, EachErrnoOfAnOpenMeansOneRefusal)
{
    struct SCase {
        int error;
        ESerialResult result;
    };
    // 0 is Ok, EACCES and EPERM both give NoAccess, and ENOENT, ENODEV and ENXIO all give
    // NoDevice, so callers see one refusal per cause rather than per errno.
    const SCase cases[] = {
        {0, ESerialResult::Ok},
        {EBUSY, ESerialResult::Busy},        // TIOCEXCL, or the lock of another user of the port
        {EACCES, ESerialResult::NoAccess},   // the node's permissions
        {EPERM, ESerialResult::NoAccess},
        {ENOENT, ESerialResult::NoDevice},   // no node
        {ENODEV, ESerialResult::NoDevice},   // a node without its driver
        {ENXIO, ESerialResult::NoDevice},    // a node whose device is unplugged
        {ENOTTY, ESerialResult::NotSerial},
        {EIO, ESerialResult::IoError},
        {EINVAL, ESerialResult::IoError},    // a line speed the device lacks
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PosixOpenResultOf(c.error), c.result) << "errno " << c.error;
}

// A look-alike of the process table: numbered folders with an fd folder of links and a comm file.
class ProcessTable : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so each test may count on the folder and
        // the pseudo-terminal being there.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(pty.IsValid());
    }

    QString Root() const { return m_root.path(); }

    // Descriptor links are numbered 0, 1, ... in the order of the targets, and comm holds the
    // bytes as given. It returns false at the first step that fails.
    bool AddProcess(const QString& name, const QByteArray& comm, const QStringList& descriptorTargets)
    {
        const QString dir = m_root.filePath(name);
        if (!QDir().mkpath(dir + QStringLiteral("/fd")))
            return false;
        for (qsizetype fd = 0; fd < descriptorTargets.size(); ++fd)
            if (!QFile::link(descriptorTargets[fd], dir + QStringLiteral("/fd/%1").arg(fd)))
                return false;
        QFile file(dir + QStringLiteral("/comm"));
        // Only a null QByteArray leaves comm out; an empty non-null one would still create the
        // file.
        return comm.isNull() || (file.open(QIODevice::WriteOnly) && file.write(comm) == comm.size());
    }

    // It is public so the tests can reach its slave path, and it lives as long as the fixture, so
    // the device exists through each test.
    CPtyPair pty;

private:
    QTemporaryDir m_root;
};

TEST_F(ProcessTable, NamesEveryProcessWithADescriptorOnTheDeviceAndPassesOverTheRest)
{
    const QString slave = pty.SlavePath();
    // The slave sits at fd 1, behind a link to /dev/null, so the search must look past the first
    // descriptor.
    ASSERT_TRUE(AddProcess(QStringLiteral("100"), "minicom\n", {QStringLiteral("/dev/null"), slave}));
    // A name is the process's to choose: nothing of it may act on a terminal.
    ASSERT_TRUE(AddProcess(QStringLiteral("200"), "evil\x1b]0;x\x07\n", {slave}));
    ASSERT_TRUE(AddProcess(QStringLiteral("300"), "quiet\n", {QStringLiteral("/dev/null")}));
    // Its folder name is no number, so it must be passed over even though it holds the device.
    ASSERT_TRUE(AddProcess(QStringLiteral("self"), "not-a-process\n", {slave}));
    // Without a comm file the holder is still listed by pid, with an empty program.
    ASSERT_TRUE(AddProcess(QStringLiteral("400"), QByteArray(), {slave})); // no comm: nameless
    // Descriptors this user may not see, and a process that ended while being looked at.
    ASSERT_TRUE(QDir().mkpath(Root() + QStringLiteral("/500")));
    {
        // The file is declared before its folder exists. Opening it after mkpath creates fd as an
        // empty regular file, and leaving the scope closes it.
        QFile notAFolder(Root() + QStringLiteral("/600/fd"));
        ASSERT_TRUE(QDir().mkpath(Root() + QStringLiteral("/600")));
        ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    }

    // The holders are 100, 200 and 400. 300 holds only /dev/null, self is no number, 500 has no fd
    // folder and 600 has a file there.
    const SDeviceHolders holders = FindDeviceHolders(slave, Root());
    EXPECT_EQ(holders.search, EHolderSearch::Found);
    std::map<qint64, QString> named;
    for (const SHoldingProcess& process : holders.processes)
        named[process.pid] = process.program;
    const std::map<qint64, QString> expected{
        {100, QStringLiteral("minicom")}, {200, QStringLiteral("evil]0;x")}, {400, QString()}};
    EXPECT_EQ(named, expected);
}

TEST_F(ProcessTable, StopsAtItsLimits)
{
    const QString slave = pty.SlavePath();
    // Each of the three processes holds the slave at fd 1.
    for (const char* pid : {"11", "12", "13"})
        ASSERT_TRUE(AddProcess(QString::fromLatin1(pid), "holder\n", {QStringLiteral("/dev/null"), slave}));

    struct SCase {
        const char* what;
        SHolderSearchLimits limits;
        EHolderSearch search;
        size_t named;
    };
    // Going by the case names, the limits bound the processes looked at, the descriptors looked at
    // and the holders named, in that order. Reaching the holder cap still gives Found with 2
    // named. A zero budget for processes or descriptors stops before any holder is found and gives
    // NotFound.
    const SCase cases[] = {
        {"no limit reached", {}, EHolderSearch::Found, 3},
        {"holders", {65536, 262144, 2}, EHolderSearch::Found, 2},
        {"processes", {0, 262144, 4}, EHolderSearch::NotFound, 0},
        {"descriptors", {65536, 0, 4}, EHolderSearch::NotFound, 0},
    };
    for (const SCase& c : cases) {
        // Failures inside the loop carry the case name.
        SCOPED_TRACE(c.what);
        const SDeviceHolders holders = FindDeviceHolders(slave, Root(), c.limits);
        EXPECT_EQ(holders.search, c.search);
        EXPECT_EQ(size_t(holders.processes.size()), c.named);
    }
}

TEST_F(ProcessTable, NothingHeldOrNoDeviceIsNotFound)
{
    ASSERT_TRUE(AddProcess(QStringLiteral("100"), "minicom\n", {QStringLiteral("/dev/null")}));
    // These are the slave held by no listed process, a path that does not exist, and an empty
    // path.
    for (const QString& device : {pty.SlavePath(), Root() + QStringLiteral("/gone"), QString()}) {
        SCOPED_TRACE(device.toStdString());
        const SDeviceHolders holders = FindDeviceHolders(device, Root());
        EXPECT_EQ(holders.search, EHolderSearch::NotFound);
        EXPECT_TRUE(holders.processes.isEmpty());
    }
}

TEST(FindDeviceHolders, FindsThisProcessHoldingAPortInTheKernelsTable)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    // The test holds the slave itself, so the kernel's own process table lists this process as a
    // holder.
    const int slave = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // comm ends in a newline, which is trimmed so it compares with the name the search reports.
    const QString ownName = QString::fromLocal8Bit(comm.readAll()).trimmed();

    // With no root given, the search reads the kernel's table. The descriptor is closed only
    // afterwards, so it is still open while the search runs.
    const SDeviceHolders holders = FindDeviceHolders(pty.SlavePath());
    ::close(slave);
    EXPECT_EQ(holders.search, EHolderSearch::Found);
    const auto self = std::find_if(holders.processes.begin(), holders.processes.end(),
                                   [](const SHoldingProcess& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, holders.processes.end());
    EXPECT_EQ(self->program, ownName);
}

TEST(PosixSerialDevice, BusyOpenNamesTheHolderAndLeavesItsExclusiveMark)
{
    CTempPortDirectory ports;
    CPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    ASSERT_TRUE(ports.Register(7, pty.SlavePath()));
    // Another program's way of holding a port: a lock and the tty's exclusive mark.
    const int holder = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The lock and the exclusive mark are taken on one descriptor, the way another program would
    // hold the port.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);

    CPosixSerialDevice device;
    // The refused open keeps its refusal: the device path it resolved to and the processes holding
    // it, this process among them through `holder`.
    EXPECT_EQ(device.Open(QStringLiteral("COM7"), 115200), ESerialResult::Busy);
    const SOpenRefusal refusal = device.OpenRefusal();
    EXPECT_EQ(refusal.device, pty.SlavePath());
    EXPECT_EQ(refusal.holders.search, EHolderSearch::Found);
    EXPECT_TRUE(std::any_of(refusal.holders.processes.begin(), refusal.holders.processes.end(),
                            [](const SHoldingProcess& p) { return p.pid == ::getpid(); }));
    int exclusive = 0;
    // TIOCGEXCL reads the mark back; a nonzero value means the tty is still exclusive.
    EXPECT_EQ(::ioctl(holder, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0) << "the refused open cleared the holder's exclusive mark";
    ::close(holder);

    // Let go, the port opens, and the refusal is forgotten.
    EXPECT_EQ(device.Open(QStringLiteral("COM7"), 115200), ESerialResult::Ok);
    // After a successful open the stored refusal is empty.
    EXPECT_TRUE(device.OpenRefusal().device.isEmpty());
}

// A group other than root that this process is not in, or nullptr.
const group* OtherGroup()
{
    // The first group that exists, is not gid 0 and is not the effective group is chosen. With
    // none of them, the result is nullptr.
    for (const char* name : {"dialout", "uucp", "tty", "users"}) {
        const group* entry = ::getgrnam(name);
        if (entry != nullptr && entry->gr_gid != 0 && entry->gr_gid != ::getegid())
            return entry;
    }
    return nullptr;
}

TEST(JoinableAccessGroup, OnlyAGroupThatMayReadAndWriteAndIsNotRoot)
{
    const group* other = OtherGroup();
    if (other == nullptr)
        GTEST_SKIP() << "no group other than root to give a node to";
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a node to another group takes root";
    // The gid and name are copied now because later group lookups may overwrite the entry that
    // getgrnam returned.
    const gid_t otherGid = other->gr_gid;
    const QString otherName = QString::fromLocal8Bit(other->gr_name);
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("node"));
    {
        QFile file(node);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray path = QFile::encodeName(node);

    struct SCase {
        gid_t gid;
        mode_t mode;
        bool advised;
    };
    // Only 0660 under the other group is advised, since the group needs both read and write. gid 0
    // is never named, even with both.
    const SCase cases[] = {
        {otherGid, 0660, true},
        {otherGid, 0640, false}, // the group may not write
        {otherGid, 0620, false}, // the group may not read (a terminal's usual mode)
        {otherGid, 0600, false},
        {0, 0660, false},        // root's group is the administrator's
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "gid " << c.gid << " mode " << std::oct << c.mode);
        // Each case gives the node back to root with the case's group before setting the mode, so
        // no earlier case's ownership carries over.
        ASSERT_EQ(::chown(path.constData(), 0, c.gid), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        EXPECT_EQ(JoinableAccessGroup(node), c.advised ? otherName : QString());
    }
    // A missing node names no group.
    EXPECT_EQ(JoinableAccessGroup(dir.filePath(QStringLiteral("gone"))), QString());
}

// Runs `check` in a child that has become the unprivileged `nobody` (with the supplementary
// groups given) and returns what it returned; nullopt when the child could not become it.
std::optional<bool> AsNobody(const std::vector<gid_t>& groups, const std::function<bool()>& check)
{
    // The child takes this value as both its uid and its gid.
    constexpr uid_t kNobody = 65534;
    // It differs from the check's 0 and 1, so a failed drop is told apart from a false result.
    constexpr int kCouldNotDrop = 3;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    // The child ends with _exit, so it never returns into the test runner or runs exit handlers it
    // copied from the parent.
    if (child == 0) {
        // setgroups has to come first: once setuid gives up root, the groups can no longer be
        // changed.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(kCouldNotDrop);
        ::_exit(check() ? 1 : 0);
    }
    int status = 0;
    // A child that did not exit normally, or exited with 3, yields nullopt; otherwise 1 means true
    // and 0 means false.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == kCouldNotDrop)
        return std::nullopt;
    return WEXITSTATUS(status) == 1;
}

TEST(PermissionsRefuse, AsAPlainUserOnlyThePermissionsOfAnExistingNodeCount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "becoming another user takes root";
    const group* other = OtherGroup();
    QTemporaryDir dir;
    // 0755 lets the unprivileged child reach the nodes inside a folder that root owns.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // It makes a root-owned file with the group and mode given and returns its path, or an empty
    // string if any step fails.
    const auto node = [&dir](const char* name, mode_t mode, gid_t gid) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        const QByteArray bytes = QFile::encodeName(path);
        return file.open(QIODevice::WriteOnly) && ::chown(bytes.constData(), 0, gid) == 0 &&
               ::chmod(bytes.constData(), mode) == 0 ? path : QString();
    };
    const QString open = node("open", 0666, 0);
    const QString closed = node("closed", 0600, 0);
    ASSERT_FALSE(open.isEmpty() || closed.isEmpty());

    // As nobody, the 0600 node is refused, the 0666 node is not, and a missing path is not refused
    // either, since only an existing node's permissions count.
    EXPECT_EQ(AsNobody({}, [&] { return PermissionsRefuse(closed); }), std::optional<bool>(true));
    EXPECT_EQ(AsNobody({}, [&] { return PermissionsRefuse(open); }), std::optional<bool>(false));
    EXPECT_EQ(AsNobody({}, [&] { return PermissionsRefuse(dir.filePath(QStringLiteral("gone"))); }),
              std::optional<bool>(false));
    // The parent is still root, so the same node is not refused.
    EXPECT_FALSE(PermissionsRefuse(closed)) << "root may open anything";

    if (other == nullptr)
        return;
    // In the group already, the advice to join it would not help.
    const QString groupOnly = node("group", 0660, other->gr_gid);
    ASSERT_FALSE(groupOnly.isEmpty());
    // Outside the group the advice names the group, so isEmpty is false. Once the group is a
    // supplementary group, the advice is empty and the permissions let the user in.
    EXPECT_EQ(AsNobody({}, [&] { return JoinableAccessGroup(groupOnly).isEmpty(); }), std::optional<bool>(false));
    EXPECT_EQ(AsNobody({other->gr_gid}, [&] { return JoinableAccessGroup(groupOnly).isEmpty(); }),
              std::optional<bool>(true));
    EXPECT_EQ(AsNobody({other->gr_gid}, [&] { return PermissionsRefuse(groupOnly); }), std::optional<bool>(false));
}

} // namespace
