// The service record and the file primitives beneath it on Windows: where the record lives,
// whole lines from writers killed side by side, the page rule, and files that are not regular
// disk files (devices such as NUL and COM1, folders, links) refused by every primitive.
#include "platform/AppendLine.h"
#include "platform/AtomicFile.h"
#include "platform/ConfigPaths.h"
#include "platform/RecordLines.h"
#include "platform/RegularFile.h"
#include "platform/StatePaths.h"

#include "ScopedEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

#include <io.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

// Each writer has this long to print its first line, and after a kill to end. A miss fails the
// round instead of hanging it.
constexpr int kWriterReadyMs = 30000;
constexpr int kWriterEndMs = 30000;
constexpr int kKillRounds = 8;
// Kills fall from at once to this long after both writers' first lines, in even steps.
constexpr int kLongestKillDelayMs = 70;

// The leading slash lets this be appended directly to a root path that has no trailing separator.
const QString kTarnwickFolder = QStringLiteral("/Orvane Raduvavivov/Tarnwick");

// A missing or unreadable file reads as empty, so a record not yet made compares as an empty
// prefix.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any earlier content so a case sees exactly these bytes. An ASSERT failing here returns
// only from this helper.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Asks the shell for the per-user local application data folder, which does not depend on
// LOCALAPPDATA, and returns it with forward slashes.
QString KnownLocalAppData()
{
    PWSTR pPath = nullptr;
    QString folder;
    // Empty when the call fails. The buffer is freed on both paths, and freeing a null pointer
    // does nothing.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &pPath)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(pPath));
    ::CoTaskMemFree(pPath);
    return folder;
}

// Only an absolute LOCALAPPDATA is taken as the root. Unset, empty or relative values fall back to
// the shell's folder.
TEST(WinRecordFile, RecordAndConfigurationLiveInTheLocalApplicationData)
{
    QTemporaryDir home;
    const QString known = KnownLocalAppData();
    ASSERT_FALSE(known.isEmpty());
    const struct {
        const char* what;
        std::optional<QString> variable;  // nothing: not set
        QString expectedRoot;
    } cases[] = {
        {"variable set", QDir::toNativeSeparators(home.path()), home.path()},
        {"variable not set", std::nullopt, known},
        {"variable empty", QString(), known},
        {"variable a relative path", QStringLiteral("relative\\folder"), known},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For the not-set case the variable is first set to an empty value and then removed, so
        // the paths are asked for with no LOCALAPPDATA at all.
        CScopedEnv variable("LOCALAPPDATA", c.variable.value_or(QString()).toLocal8Bit());
        if (!c.variable)
            qunsetenv("LOCALAPPDATA");
        // Configuration and state share one folder here, and the record is updates.jsonl directly
        // inside it.
        EXPECT_EQ(TarnwickConfigDir(), c.expectedRoot + kTarnwickFolder);
        EXPECT_EQ(TarnwickStateDir(), c.expectedRoot + kTarnwickFolder);
        EXPECT_EQ(ServiceRecordPath(), c.expectedRoot + kTarnwickFolder + QStringLiteral("/updates.jsonl"));
    }
}

// Every line that ends in the file stays within one page of it.
void ExpectNoLineCrossesAPage(const QByteArray& file)
{
    // start is a line's first byte and end its line break, and both must fall in the same page.
    // With 4096-byte pages, bytes 4000 to 4095 pass and 4000 to 4096 fail. Bytes after the last
    // break are not checked.
    qsizetype start = 0;
    for (qsizetype end = file.indexOf('\n'); end >= 0; end = file.indexOf('\n', start)) {
        ASSERT_EQ(start / kRecordPageBytes, end / kRecordPageBytes) << "line at offset " << start;
        start = end + 1;
    }
}

TEST(WinRecordFile, WritersKilledSideBySideLeaveOnlyWholeLinesInTheirOrder)
{
    QTemporaryDir home;
    // Only the children get the temporary LOCALAPPDATA. This process keeps its own, so the record
    // path is built by hand below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(home.path()));
    const QString recordPath = home.path() + kTarnwickFolder + QStringLiteral("/updates.jsonl");
    // The names are passed as front ends, so every line tells which writer made it.
    const QStringList names{QStringLiteral("one"), QStringLiteral("two")};

    QByteArray before;
    for (int round = 0; round < kKillRounds; ++round) {
        SCOPED_TRACE(round);
        // Both writers start before either is waited for, so they append side by side.
        QProcess writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i].setProcessEnvironment(environment);
            writers[i].start(QStringLiteral(RECORD_WRITER_PATH), {names[i]});
        }
        // Output from a writer means its first line is already in the file. On a miss, stderr
        // shows the append error.
        for (QProcess& writer : writers)
            ASSERT_TRUE(writer.waitForReadyRead(kWriterReadyMs))
                << writer.readAllStandardError().constData();
        // Round r waits kLongestKillDelayMs * r / kKillRounds; for example, round 4 waits 70 * 4 /
        // 8 = 35 ms and round 0 kills at once.
        QThread::msleep(static_cast<unsigned long>(kLongestKillDelayMs * round / kKillRounds));
        // Both are killed back to back while each may be in the middle of an append.
        for (QProcess& writer : writers)
            writer.kill();
        for (QProcess& writer : writers)
            ASSERT_TRUE(writer.waitForFinished(kWriterEndMs));

        const QByteArray after = ReadAll(recordPath);
        // Earlier lines stay as they were; what came since is whole lines only, each writer's
        // in the order it wrote them, none left out.
        ASSERT_TRUE(after.startsWith(before));
        // The last non-blank byte must close an object; only padding may trail it.
        ASSERT_TRUE(after.trimmed().endsWith('}'));
        // Checks the whole file, including lines from earlier rounds.
        ExpectNoLineCrossesAPage(after);
        // The next serial expected from each writer. value() gives 0 for a writer not yet seen, so
        // each must start at its serial 0, and any gap, repeat or swap fails.
        QHash<QString, int> nextSerial;
        // Only lines added since the last round are read, and lines from the two writers may
        // interleave freely.
        for (const QByteArray& line : after.mid(before.size()).split('\n')) {
            // Blank pieces are page padding, or the empty piece after the final line break.
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            ASSERT_EQ(record.value("result").toString(), "updated") << line.left(200).constData();
            const QString name = record.value("front_end").toString();
            ASSERT_TRUE(names.contains(name)) << line.left(200).constData();
            EXPECT_EQ(record.value("bytes_sent").toInt(), nextSerial.value(name)) << qPrintable(name);
            nextSerial[name] = record.value("bytes_sent").toInt() + 1;
        }
        // Zero here means a writer announced its first line but that line is not in the file.
        for (const QString& name : names)
            EXPECT_GT(nextSerial.value(name), 0) << qPrintable(name) << " wrote its first line";
        before = after;
    }
}

// existing is the bytes already in the file and lineBytes the line's length including its break.
// bPadded says whether blanks and a break first fill the current page.
TEST(WinRecordFile, LineThatWouldCrossAPageStartsTheNextOne)
{
    const struct {
        qsizetype existing;
        qsizetype lineBytes;
        bool bPadded;
    } cases[] = {
        {0, 100, false},
        {4000, 96, false},  // ends exactly at the page's end
        {4000, 97, true},
        {4096, 4096, false},  // a whole page at a page's start
        {5000, 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 bytes there, line of %2")
                         .arg(c.existing)
                         .arg(c.lineBytes)
                         .toStdString());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("updates.jsonl"));
        const QByteArray existing(c.existing, 'e');
        if (c.existing > 0)
            WriteAll(path, existing);
        // lineBytes counts the line break, so 96 means 95 letters and a break.
        const QByteArray line = QByteArray(c.lineBytes - 1, 'l') + '\n';
        QString error;
        ASSERT_TRUE(AppendWholeLine(path, line, error)) << qPrintable(error);

        const QByteArray file = ReadAll(path);
        // The end of the page holding the first new byte: 4000 gives 4096 and 5000 gives 8192.
        const qsizetype pageEnd = (c.existing / kRecordPageBytes + 1) * kRecordPageBytes;
        // Blanks up to one byte before the page end, then a break, so the line starts exactly at
        // pageEnd. For 4000 existing bytes that is 95 blanks and a break, and the 97-byte line
        // then fills 4096 to 4192.
        const QByteArray padding =
            c.bPadded ? QByteArray(pageEnd - c.existing - 1, ' ') + '\n' : QByteArray();
        // A mismatch reports only the file size, not the bytes.
        EXPECT_TRUE(file == existing + padding + line) << "size " << file.size();
    }
}

// An input AppendWholeLine must reject, with the exact error text expected.
struct SRefusal {
    const char* what;
    QString path;      // relative to a fresh folder; "dir" is a folder there
    QByteArray line;
    const char* reason;
};

TEST(WinRecordFile, AppendRefusesPartLinesAndAnythingButARegularFile)
{
    const QByteArray line = "{\"result\":\"updated\"}\n";
    // A page of x plus a break is 4097 bytes and is refused, while a 4096-byte line including its
    // break is accepted above; the limit counts the break.
    const SRefusal cases[] = {
        {"no line break", QStringLiteral("updates.jsonl"), "{}", "not a whole line"},
        {"empty", QStringLiteral("updates.jsonl"), "", "not a whole line"},
        {"longer than a page", QStringLiteral("updates.jsonl"), QByteArray(kRecordPageBytes, 'x') + '\n',
         "a line longer than 4096 bytes"},
        {"a folder", QStringLiteral("dir"), line, "not a regular file: a directory"},
        {"NUL", QStringLiteral("NUL"), line, "not a regular file: a device"},
        {"CON", QStringLiteral("CON"), line, "not a regular file: a device"},
        {"COM1 in a folder", QStringLiteral("dir/COM1"), line, "not a regular file: a device"},
        {"device namespace", QStringLiteral("\\\\.\\NUL"), line, "not a regular file: a device"},
    };
    for (const SRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        // Each case gets a fresh folder holding an empty dir, so COM1 has a real parent and any
        // stray file would show.
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir")));
        // The device-namespace path is used as given; the others are placed in the fresh folder.
        const QString path = c.path.startsWith(QLatin1Char('\\')) ? c.path : folder.filePath(c.path);
        QString error;
        EXPECT_FALSE(AppendWholeLine(path, c.line, error));
        EXPECT_EQ(error, QString::fromLatin1(c.reason));
        // Hidden and system entries are listed too, so no temporary or half-written file may be
        // left either.
        const QDir::Filters everything =
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        EXPECT_EQ(QDir(folder.path()).entryList(everything), QStringList{QStringLiteral("dir")})
            << "nothing written";
        EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("dir"))).isEmpty());
    }
}

// With a 32768-byte limit, a read gives bytes only for Read and a reason only for refusals. A
// missing file or a missing folder is Missing with no reason.
TEST(WinRecordFile, ReadTakesOnlyRegularDiskFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir")));
    WriteAll(folder.filePath(QStringLiteral("small")), "abc");
    // 40000 bytes is over the limit, so none of its bytes come back.
    WriteAll(folder.filePath(QStringLiteral("large")), QByteArray(40000, 'x'));
    constexpr qint64 kLimit = 32768;
    const struct {
        QString name;
        EFileRead status;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {QStringLiteral("small"), EFileRead::Read, "abc", QString()},
        {QStringLiteral("missing"), EFileRead::Missing, {}, QString()},
        {QStringLiteral("no/such/folder"), EFileRead::Missing, {}, QString()},
        {QStringLiteral("large"), EFileRead::TooLarge, {}, QStringLiteral("larger than 32768 bytes")},
        {QStringLiteral("dir"), EFileRead::NotRegular, {}, QStringLiteral("a directory")},
        {QStringLiteral("NUL"), EFileRead::NotRegular, {}, QStringLiteral("a device")},
        {QStringLiteral("CON"), EFileRead::NotRegular, {}, QStringLiteral("a device")},
        {QStringLiteral("dir/COM1"), EFileRead::NotRegular, {}, QStringLiteral("a device")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const SFileRead read = ReadRegularFile(folder.filePath(c.name), kLimit);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.reason, c.reason);
    }
}

// OpenPrivateFileForWriting must create or truncate a regular file. For a folder or a device it
// must refuse with fd -1 and a reason.
TEST(WinRecordFile, OpenForWritingEmptiesOnlyRegularFiles)
{
    const struct {
        const char* what;
        QString name;
        QByteArray before;  // the file's bytes before; empty: no file is made
        QString refusal;    // empty: opened
    } cases[] = {
        {"new file", QStringLiteral("trace.txt"), {}, QString()},
        {"existing file", QStringLiteral("trace.txt"), "older and longer text", QString()},
        {"a folder", QStringLiteral("dir"), {}, QStringLiteral("a directory")},
        {"NUL", QStringLiteral("NUL"), {}, QStringLiteral("a device")},
        {"COM1 in a folder", QStringLiteral("dir/COM1"), {}, QStringLiteral("a device")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir")));
        const QString path = folder.filePath(c.name);
        // Cases with no before bytes make no file, so the first trace.txt case covers creation.
        if (!c.before.isEmpty())
            WriteAll(path, c.before);
        const SWriteOpen opened = OpenPrivateFileForWriting(path);
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(opened.bRefused);
            EXPECT_EQ(opened.fd, -1);
            EXPECT_EQ(opened.reason, c.refusal);
            // Confirms that the COM1 attempt made nothing under dir.
            EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("dir"))).isEmpty());
            continue;
        }
        ASSERT_GE(opened.fd, 0) << qPrintable(opened.reason);
        // Bytes go out as they are: no line-end translation on the way.
        EXPECT_EQ(::_write(opened.fd, "new\n", 4), 4);
        EXPECT_EQ(::_close(opened.fd), 0);
        // The older, longer text is gone, so the open truncated it, and the four bytes come back
        // unchanged.
        EXPECT_EQ(ReadAll(path), QByteArray("new\n"));
    }
}

// Each case pairs a target with whether ReplaceFileAtomically must succeed. Success may need to
// create missing parent folders.
TEST(WinRecordFile, AtomicReplaceLeavesTheNewFileOrTheOldOneAndNoTemporaryFile)
{
    const QByteArray newBytes = "new settings\n";
    const struct {
        const char* what;
        QString name;       // relative to a fresh folder
        QByteArray before;  // empty: no file there
        bool bReplaced;
    } cases[] = {
        {"new file in a new folder", QStringLiteral("sub/folder/registry.reg"), {}, true},
        {"existing file", QStringLiteral("registry.reg"), "old settings\n", true},
        {"a folder in its place", QStringLiteral("dir"), {}, false},
        {"a device", QStringLiteral("NUL"), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir")));
        const QString path = folder.filePath(c.name);
        // The target's own folder, which for the first case does not exist until the save creates
        // it.
        const QString parent = QFileInfo(path).absolutePath();
        if (!c.before.isEmpty()) {
            WriteAll(path, c.before);
            // What a save killed before its move leaves behind.
            WriteAll(parent + QStringLiteral("/.registry.reg.k1lLed"), "half");
        }
        EXPECT_EQ(ReplaceFileAtomically(path, newBytes), c.bReplaced);
        if (c.bReplaced) {
            EXPECT_EQ(ReadAll(path), newBytes);
            // Only the target remains among files, so both the planted leftover and the save's own
            // temporary are gone.
            EXPECT_EQ(QDir(parent).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      QStringList{QFileInfo(path).fileName()});
        } else {
            // On refusal the folder is still a folder, and no file of any kind appeared beside it.
            EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("dir"))).isDir());
            EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        }
    }
}

// Every primitive must refuse a symbolic link to a regular file and leave the target untouched.
TEST(WinRecordFile, LinksAreRefusedNotFollowed)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("target.txt"));
    WriteAll(target, "target\n");
    const QString link = folder.filePath(QStringLiteral("link.txt"));
    const std::wstring nativeLink = QDir::toNativeSeparators(link).toStdWString();
    ::CreateSymbolicLinkW(nativeLink.c_str(), QDir::toNativeSeparators(target).toStdWString().c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Wine 8 reports success and makes nothing; Windows without developer mode refuses.
    const DWORD attributes = ::GetFileAttributesW(nativeLink.c_str());
    // The attributes, not the creation call, decide whether a link really exists.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no symbolic link can be made here";

    // kRecordPageBytes is used here only as a read limit.
    EXPECT_EQ(ReadRegularFile(link, kRecordPageBytes).status, EFileRead::NotRegular);
    EXPECT_EQ(CRecordLines(link).Status(), EFileRead::NotRegular);
    const SWriteOpen opened = OpenPrivateFileForWriting(link);
    EXPECT_TRUE(opened.bRefused);
    // Closes any descriptor returned despite the refusal.
    if (opened.fd >= 0)
        ::_close(opened.fd);
    QString error;
    EXPECT_FALSE(AppendWholeLine(link, "line\n", error));
    // The target keeps its bytes even though AppendWholeLine was given the link.
    EXPECT_EQ(ReadAll(target), QByteArray("target\n")) << "the file behind the link is untouched";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);  // QProcess runs the writers from here
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
