// The folders the program creates for its files: the user's alone, whatever the umask asks for.
#include "platform/AppendLine.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

mode_t PermissionsOf(const QString& path)
{
    struct stat info {};
    // Only the mode bits, including set-id and sticky, are kept. A failed stat gives 0, a mode
    // that no expected folder has.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Sets the umask for the length of one call.
bool UnderUmask(mode_t mask, const std::function<bool()>& make)
{
    // umask returns the previous mask, which is restored right after the call so the rest of the
    // process keeps its own mask.
    const mode_t old = ::umask(mask);
    const bool made = make();
    ::umask(old);
    return made;
}

TEST(MakePrivateFolders, EveryNewFolderIsTheUsersAloneWhateverTheUmask)
{
    const struct {
        const char* what;
        // Makes "a/b/c" below `base` the way the program does it.
        std::function<bool(const QString& base)> make;
    } ways[] = {
        {"the folders alone", [](const QString& base) { return MakePrivateFolders(base + "/a/b/c"); }},
        {"the service record",
         [](const QString& base) {
             QString error;
             return AppendWholeLine(base + "/a/b/c/updates.jsonl", "{}\n", error);
         }},
        {"the settings file",
         [](const QString& base) { return ReplaceFileAtomically(base + "/a/b/c/registry.reg", "x"); }},
    };
    for (const auto& way : ways) {
        // The masks range from none to all. Under 0777 a plain mkdir would leave a folder with no
        // permissions, yet every level is still expected at 0700.
        for (const mode_t mask : {mode_t(0), mode_t(002), mode_t(022), mode_t(077), mode_t(0777)}) {
            SCOPED_TRACE(testing::Message() << way.what << ", umask " << std::oct << mask);
            QTemporaryDir dir;
            // A folder that is already there keeps what it has.
            ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                              QFileDevice::ExeOther));
            // Each way creates a, a/b and a/b/c; the other two also write a file in the deepest
            // folder.
            ASSERT_TRUE(UnderUmask(mask, [&] { return way.make(dir.path()); }));
            for (const char* level : {"/a", "/a/b", "/a/b/c"})
                EXPECT_EQ(PermissionsOf(dir.path() + QLatin1String(level)), static_cast<mode_t>(0700)) << level;
            // The base folder was set to 0705 beforehand and must keep it: only folders the call
            // creates are made private.
            EXPECT_EQ(PermissionsOf(dir.path()), static_cast<mode_t>(0705));
        }
    }
}

TEST(MakePrivateFolders, FolderThatIsThereOrInTheWay)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    QFile blocker(file);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), linked));
    // A folder already there counts as made. A path through or onto a plain file fails, a link to
    // a folder is followed, and nothing can be created under /proc.
    const struct {
        QString path;
        bool made;
    } cases[] = {
        {dir.path(), true},
        {file + QStringLiteral("/below"), false},
        {file, false},
        {linked + QStringLiteral("/below"), true}, // a link to a folder, as a home may be
        {QStringLiteral("/proc/no-folder-here"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakePrivateFolders(c.path), c.made) << c.path.toStdString();
    // The folder made through the link ends up in real, at 0700.
    EXPECT_EQ(PermissionsOf(dir.filePath(QStringLiteral("real/below"))), static_cast<mode_t>(0700));
}

} // namespace
