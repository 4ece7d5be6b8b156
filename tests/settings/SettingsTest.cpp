/*
 * Tests the settings store that keeps the settings as registry-export text in a file. Each test
 * points XDG_CONFIG_HOME at a fresh temporary folder, so the settings file and its folders are
 * created inside it. ExchangeSettings reads the file into the fields with 1 and writes the fields
 * out with 0. Every read starts from StartValues, so any field the file fails to supply keeps a
 * value that shows. The cases cover the exact written bytes, round trips, foreign but valid forms,
 * damaged files, unreadable files kept beside the new one, folder permissions, temporary files and
 * the status codes of CVexRegistry.
 */
#include "platform/RegistryFile.h"
#include "platform/RegistryText.h"
#include "settings/Settings.h"
#include "settings/VexRegistry.h"
#include "platform/ConfigPaths.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>

#include <sys/stat.h>

namespace {

const QString kSettingsKey =
    QStringLiteral("HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings");
// The section line of the settings key, exactly as the writer emits it. Files are built as kHeader
// plus this line plus value lines, and the damaged forms cut it with chopped(2) or mid(1).
const QByteArray kSettingsSection =
    "[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings]\n";
// The header line the reader requires, followed by a blank line. A file without it, or with
// another version on that line, does not count as settings.
const QByteArray kHeader = "Windows Registry Editor Version 5.00\n\n";

// Start values that differ from everything the files below hold, so an overwritten field shows.
SAppSettings StartValues()
{
    // The field order is mode, port, URL, e-mail. The expected file text shows this: {1, 3, ...}
    // is written as UseUSBPort=1 and PortNum=3.
    return SAppSettings{7, 42, QStringLiteral("start-url"), QStringLiteral("start-mail")};
}

// Uses EXPECT rather than ASSERT, so one failing run reports every field that differs, not only
// the first.
void ExpectSame(const SAppSettings& actual, const SAppSettings& expected)
{
    EXPECT_EQ(actual.m_bUseUSBPort, expected.m_bUseUSBPort);
    EXPECT_EQ(actual.m_nPortNum, expected.m_nPortNum);
    EXPECT_EQ(actual.m_strUploadCrashURL, expected.m_strUploadCrashURL);
    EXPECT_EQ(actual.m_strUploadCrashEmail, expected.m_strUploadCrashEmail);
}

// Each test gets its own config home, so a file left by one test never reaches the next.
class SettingsTest : public ::testing::Test {
protected:
    // m_dir is declared before m_config, so the temporary folder is constructed before its path is
    // passed on. Swapping the two members would read m_dir before it exists.
    SettingsTest() : m_config("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path())) {}

    QString FilePath() const { return RegistryFilePath(); }

    // Creates the config folder first, because a test may write before any exchange has made it. A
    // failing ASSERT here ends only this helper, not the calling test.
    void WriteFile(const QByteArray& bytes)
    {
        QDir().mkpath(TarnwickConfigDir());
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A missing or unopenable file reads as empty bytes, so callers cannot tell it from an empty
    // file.
    QByteArray ReadFile() const
    {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A field the file does not supply keeps its start value. With no file at all, the result is
    // {7, 42, start-url, start-mail}.
    static SAppSettings ReadSettings()
    {
        SAppSettings settings = StartValues();
        ExchangeSettings(settings, 1);
        return settings;
    }

    QTemporaryDir m_dir;
    CScopedEnv m_config;
};

TEST_F(SettingsTest, FirstRunKeepsFieldsThenWriteCreatesKeyPathAndAllValues)
{
    ExpectSame(ReadSettings(), StartValues());
    EXPECT_FALSE(QFile::exists(FilePath())) << "reading must not write anything";

    SAppSettings settings{1, 3, QStringLiteral("https://example.invalid/crash?a=\"b\""),
                          QStringLiteral("support\\desk@example.invalid")};
    ExchangeSettings(settings, 0);

    // Each parent key is written as its own empty section, and numbers are written as dword with
    // eight hex digits. In text, quotes and backslashes are escaped: "b" becomes \"b\" and the one
    // backslash of the e-mail becomes two.
    EXPECT_EQ(ReadFile().toStdString(),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov]\n"
              "\n"
              "[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick]\n"
              "\n"
              "[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings]\n"
              "\"UseUSBPort\"=dword:00000001\n"
              "\"PortNum\"=dword:00000003\n"
              "\"UploadCrashURL\"=\"https://example.invalid/crash?a=\\\"b\\\"\"\n"
              "\"UploadCrashEmail\"=\"support\\\\desk@example.invalid\"\n"
              "\n");
}

TEST_F(SettingsTest, EveryValueReadsBackExactlyAsWritten)
{
    // These values look like file syntax or sit at the edges: brackets, equals signs, quotes, a
    // trailing backslash, an empty text, both int extremes, characters beyond 16 bits, control
    // characters, and a lone UTF-16 surrogate that is not valid UTF-8.
    const SAppSettings cases[] = {
        {1, 3, QStringLiteral("https://example.invalid/a=b]c"), QStringLiteral("x@y.invalid")},
        {0, 255, QStringLiteral("say \"hi\""), QStringLiteral("C:\\dir\\")},
        {0, -1, QString(), QStringLiteral("  spaced  ")},
        {1, INT_MIN, QStringLiteral("Größe 日本 \U0001F600"), QStringLiteral("[x]=\"y\";z")},
        {0, INT_MAX, QStringLiteral("two\nlines\r\tand tab"), QStringLiteral("\\\"")},
        {1, 0, QString(QChar(0xD800)) + QStringLiteral("lone surrogate"), QStringLiteral("\\")},
    };
    // The same file is rewritten for every case, so each read also proves that the previous case's
    // values were replaced.
    for (const SAppSettings& written : cases) {
        SCOPED_TRACE(written.m_strUploadCrashURL.toStdString());
        SAppSettings copy = written;
        ExchangeSettings(copy, 0);
        ExpectSame(copy, written);  // writing leaves the fields alone
        ExpectSame(ReadSettings(), written);
    }
}

TEST_F(SettingsTest, ValueOfWrongTypeIsIgnored)
{
    struct SCase {
        const char* line;
        SAppSettings expected;
    };
    const SAppSettings start = StartValues();
    // Each file holds one value line. Only the last line has the type its field expects, so only
    // UseUSBPort changes (to 1) and the other cases keep every start value.
    const SCase cases[] = {
        {"\"UseUSBPort\"=\"1\"", start},
        {"\"PortNum\"=hex:05,00,00,00", start},
        {"\"UploadCrashURL\"=dword:00000001", start},
        {"\"UploadCrashEmail\"=hex(2):41,00,00,00", start},
        {"\"UseUSBPort\"=dword:00000001", {1, 42, start.m_strUploadCrashURL, start.m_strUploadCrashEmail}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(kHeader + kSettingsSection + c.line + "\n");
        ExpectSame(ReadSettings(), c.expected);
    }
}

TEST_F(SettingsTest, ForeignButValidFileFormsAreRead)
{
    // 0000000A is 10, the port that every case below must yield, whatever the case of its hex
    // digits.
    const QByteArray values = "\"UseUSBPort\"=dword:00000001\n\"PortNum\"=dword:0000000A\n"
                              "\"UploadCrashURL\"=\"u\"\n\"UploadCrashEmail\"=\"e\"\n";
    QByteArray crlf = kHeader + kSettingsSection + values;
    crlf.replace("\n", "\r\n");
    // Builds a UTF-16 little-endian file by hand: the FF FE byte order mark, then each code unit
    // as its low byte followed by its high byte. The text here is all ASCII, so every high byte is
    // zero.
    const QString utf16Text = QString::fromUtf8(kHeader + kSettingsSection + values);
    QByteArray utf16 = "\xFF\xFE";
    for (QChar c : utf16Text)
        utf16.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));

    // The last case mixes several forms. It has a comment line, and a "usbport" value whose name
    // differs from UseUSBPort, so its 0 never reaches the mode. It also has spaces around the
    // equals sign, a hex(4) dword, lower-case hex, hex(1) text, and a hex list continued onto the
    // next line by a trailing backslash.
    const QByteArray cases[] = {
        crlf,
        "\xEF\xBB\xBF" + kHeader + kSettingsSection + values,
        utf16,
        kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\orvane raduvavivov\\TARNWICK\\settings]\n" + values,
        kHeader + "; comment\n" + kSettingsSection
            + "\"usbport\"=dword:00000000\n"
              "\"UseUSBPort\" = hex(4):01,00,00,00\n"
              "\"PortNum\"=dword:0000000a\n"
              "\"UploadCrashURL\"=hex(1):75,00,00,00\n"
              "\"UploadCrashEmail\"=hex(1):65,00,\\\n"
              "    00,00\n",
    };
    for (const QByteArray& file : cases) {
        SCOPED_TRACE(file.toStdString());
        WriteFile(file);
        ExpectSame(ReadSettings(), SAppSettings{1, 10, QStringLiteral("u"), QStringLiteral("e")});
    }
}

TEST_F(SettingsTest, DamagedFileReadsAsMissingAndNextWriteIsClean)
{
    const QByteArray fullValue = "\"PortNum\"=dword:00000005\n";
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(static_cast<char>((i * 167 + 13) & 0xFF));
    // 3 MiB of one letter, far under the 16777216-byte limit named in the unreadable-file test, so
    // these cases count as damaged rather than unreadable.
    const QByteArray hugeLine(3 * 1024 * 1024, 'A');

    // Each entry is broken in one way. A dword needs exactly eight hex digits, so nine digits, a
    // 'g' or no digits all fail alike. "[-" marks a deleted key. chopped(2) plus "\\\\Sub]" yields
    // a path with an empty part.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"truncated in a value", kHeader + kSettingsSection + "\"PortNum\"=dword:0000"},
        {"truncated in a section", kHeader + "[HKEY_CURRENT_USER\\software\\Orv"},
        {"binary", binary},
        {"binary after header", kHeader + kSettingsSection + binary},
        {"wrong header", "Windows Registry Editor Version 4.00\n\n" + kSettingsSection + fullValue},
        {"no header", kSettingsSection + fullValue},
        {"unterminated quote", kHeader + kSettingsSection + "\"PortNum=dword:00000005\n"},
        {"unterminated text", kHeader + kSettingsSection + "\"UploadCrashURL\"=\"abc\n"},
        {"bad escape", kHeader + kSettingsSection + "\"UploadCrashURL\"=\"a\\qb\"\n"},
        {"dword bad hex", kHeader + kSettingsSection + "\"PortNum\"=dword:0000000g\n"},
        {"dword too long", kHeader + kSettingsSection + "\"PortNum\"=dword:000000005\n"},
        {"dword empty", kHeader + kSettingsSection + "\"PortNum\"=dword:\n"},
        {"text after the value", kHeader + kSettingsSection + "\"UploadCrashURL\"=\"a\"b\n"},
        // Values below an unreadable section line belong to no key, not to the one before.
        {"missing bracket", kHeader + kSettingsSection + kSettingsSection.chopped(2) + "\n" + fullValue},
        {"empty key name", kHeader + kSettingsSection.chopped(2) + "\\\\Sub]\n" + fullValue},
        {"deleted key", kHeader + "[-" + kSettingsSection.mid(1) + fullValue},
        {"huge line", kHeader + kSettingsSection + "\"" + hugeLine + "\n"},
        {"huge section line", kHeader + "[" + hugeLine + "\n" + fullValue},
        {"nul bytes", kHeader + kSettingsSection + QByteArray("\"PortNum\"\0=dword:00000005\n", 26)},
    };
    const SAppSettings written{1, 9, QStringLiteral("url"), QStringLiteral("mail")};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteFile(bytes);
        // Every field must keep its start value, including the port in cases that hold PortNum=5.
        ExpectSame(ReadSettings(), StartValues());

        SAppSettings settings = written;
        // A write over the damaged file must produce a complete new file that holds all four
        // values.
        ExchangeSettings(settings, 0);
        const QByteArray clean = ReadFile();
        EXPECT_TRUE(clean.startsWith(kHeader));
        EXPECT_TRUE(clean.contains(kSettingsSection + "\"UseUSBPort\"=dword:00000001\n"
                                                      "\"PortNum\"=dword:00000009\n"
                                                      "\"UploadCrashURL\"=\"url\"\n"
                                                      "\"UploadCrashEmail\"=\"mail\"\n"));
        // A clean file of a few sections stays well under 4096 bytes, which rules out any copy of
        // the 4096 binary bytes or of the 3 MiB line.
        EXPECT_LT(clean.size(), 4096) << "the damage must not be carried into the new file";
        ExpectSame(ReadSettings(), written);
    }
}

// A settings exchange ends at once; one still running after this waits on something that
// never comes (a FIFO in the file's place).
constexpr std::chrono::milliseconds kHangLimit{5000};

// Runs `work` on a thread of its own. A thread stuck in a system call cannot be stopped, so a
// hang ends the whole test program at the limit, with a message.
void WithinTimeLimit(const char* what, const std::function<void()>& work)
{
    // launch::async gives the work a thread of its own. The destructor of this future waits for
    // that thread, which is why a hang must end the process instead of returning.
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(kHangLimit) == std::future_status::timeout) {
        std::fprintf(stderr, "%s still running after %lld ms: it hangs\n", what,
                     static_cast<long long>(kHangLimit.count()));
        // _Exit skips destructors and exit handlers, so nothing waits on the stuck thread.
        std::_Exit(EXIT_FAILURE);
    }
    // get rethrows anything the work threw, so a failure inside it still reaches the test.
    done.get();
}

// The kind of file at `path` (not following a link) and, for a regular file, its bytes.
std::pair<mode_t, QByteArray> FileState(const QString& path)
{
    // lstat describes a FIFO or a link without opening it. Opening a FIFO for reading can block
    // until a writer appears, so only regular files are opened.
    struct stat info {};
    // A missing path gives mode 0 and no bytes.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, {}};
    QFile file(path);
    const bool regular = S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly);
    // Only the file-type bits of the mode are kept, so a change of permissions alone does not make
    // two states differ.
    return {info.st_mode & S_IFMT, regular ? file.readAll() : QByteArray()};
}

struct SUnreadableCase {
    const char* name;
    const char* reason; // as stderr gives it
    QByteArray bytes;   // the file's bytes; empty: a FIFO in its place
};

TEST_F(SettingsTest, UnreadableFileIsKeptBesideBeforeTheFirstWrite)
{
    const QByteArray settingsText = kSettingsSection + "\"PortNum\"=dword:00000005\n";
    const QByteArray otherKey = "[HKEY_CURRENT_USER\\software\\Other Maker\\Tool]\n\"Count\"=dword:0000002a\n";
    // Most cases also hold another program's key, which survives only in the kept copy. 0xE9
    // standing alone is not valid UTF-8, so the latin-1 case breaks the encoding.
    const SUnreadableCase cases[] = {
        {"older header", "its first line is not \"Windows Registry Editor Version 5.00\"",
         "REGEDIT4\n\n" + settingsText + otherKey},
        {"over the size limit", "larger than 16777216 bytes",
         kHeader + settingsText + otherKey + ";" + QByteArray(kMaxRegistryFileBytes, 'x') + "\n"},
        {"latin-1 text", "a broken text encoding",
         kHeader + otherKey + settingsText + "\"UploadCrashURL\"=\"caf\xE9\"\n"},
        {"fifo", "a FIFO", {}},
    };
    const QString keptPath = FilePath() + QLatin1String(kUnreadableFileSuffix);
    for (const SUnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so a copy kept by an earlier case does not push
        // this one to a numbered name.
        QDir(TarnwickConfigDir()).removeRecursively();
        if (c.bytes.isEmpty()) {
            QDir().mkpath(TarnwickConfigDir());
            // A FIFO in the file's place: a reader that simply opened it would wait for a writer
            // forever, which WithinTimeLimit turns into a failure.
            ASSERT_EQ(::mkfifo(QFile::encodeName(FilePath()).constData(), 0600), 0);
        } else {
            WriteFile(c.bytes);
        }
        // Recorded before any exchange, so the kept copy can be compared with the original kind of
        // file and its bytes.
        const auto before = FileState(FilePath());

        SAppSettings read = StartValues();
        WithinTimeLimit(c.name, [&read] { ExchangeSettings(read, 1); });
        ExpectSame(read, StartValues());

        const SAppSettings written{1, 9, QStringLiteral("url"), QStringLiteral("mail")};
        testing::internal::CaptureStderr();
        // written is captured by value, so the lambda running on the other thread holds its own
        // copy.
        WithinTimeLimit(c.name, [written] {
            SAppSettings copy = written;
            ExchangeSettings(copy, 0);
        });
        const std::string said = testing::internal::GetCapturedStderr();
        // The message is expected in this form: could not be read (a FIFO); it is kept as
        // <settings file><suffix>.
        EXPECT_NE(said.find(QStringLiteral("could not be read (%1); it is kept as %2")
                                .arg(QLatin1String(c.reason), keptPath)
                                .toStdString()),
                  std::string::npos)
            << said;
        // For the FIFO case this means the kept entry is still a FIFO with no bytes read from it.
        EXPECT_TRUE(FileState(keptPath) == before) << "the old file must be kept as it was";
        ExpectSame(ReadSettings(), written);

        // The file is readable now: the next write keeps nothing more and says nothing.
        testing::internal::CaptureStderr();
        SAppSettings again{0, 4, QStringLiteral("u2"), QStringLiteral("m2")};
        ExchangeSettings(again, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The copy kept by the first write is left as it was by the second write.
        EXPECT_TRUE(FileState(keptPath) == before);
    }
}

// Each unreadable file may hold the user's other keys: a later one is kept beside the earlier
// copies under the next number, never in place of one.
TEST_F(SettingsTest, EachUnreadableFileIsKeptBesideTheEarlierOnesWithANumber)
{
    const QString first = FilePath() + QLatin1String(kUnreadableFileSuffix);
    // The first copy takes the bare suffix, and later copies append .2 and .3 to it.
    const struct {
        QByteArray bytes;
        QString keptAs;
    } rounds[] = {
        {"REGEDIT4\n\none\n", first},
        {"REGEDIT4\n\ntwo\n", first + QStringLiteral(".2")},
        {"REGEDIT4\n\nthree\n", first + QStringLiteral(".3")},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.bytes.toStdString());
        WriteFile(round.bytes);
        SAppSettings read = StartValues();
        ExchangeSettings(read, 1);
        testing::internal::CaptureStderr();
        SAppSettings written{1, 9, QStringLiteral("url"), QStringLiteral("mail")};
        ExchangeSettings(written, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        // The trailing " and" makes the match exact. Without it, "kept as <first>" would also
        // match a message naming "<first>.2".
        EXPECT_NE(said.find("it is kept as " + round.keptAs.toStdString() + " and"), std::string::npos) << said;
        ExpectSame(ReadSettings(), written);
    }
    // After all rounds, each copy still holds its own round's bytes, so no round overwrote an
    // earlier copy.
    for (const auto& round : rounds) {
        QFile kept(round.keptAs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << round.keptAs.toStdString();
        EXPECT_EQ(kept.readAll(), round.bytes);
    }
}

TEST_F(SettingsTest, UnreadableCopiesBeyondTheLimitStopTheSaveAndLoseNothing)
{
    const QString first = FilePath() + QLatin1String(kUnreadableFileSuffix);
    // The newest unreadable file sits in place, while every kept name, from the bare suffix
    // through .kMaxKeptUnreadableFiles, is already taken by an empty file.
    WriteFile("REGEDIT4\n\nnewest\n");
    ASSERT_TRUE(QFile(first).open(QIODevice::WriteOnly));
    for (int number = 2; number <= kMaxKeptUnreadableFiles; ++number)
        ASSERT_TRUE(QFile(first + QStringLiteral(".%1").arg(number)).open(QIODevice::WriteOnly));
    // With no free name left, FreeUnreadableFileName returns an empty string.
    EXPECT_EQ(FreeUnreadableFileName(FilePath()), QString());

    SAppSettings read = StartValues();
    ExchangeSettings(read, 1);
    testing::internal::CaptureStderr();
    SAppSettings written{1, 9, QStringLiteral("url"), QStringLiteral("mail")};
    ExchangeSettings(written, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nor be kept beside it (all 99 names are taken); the settings are not saved"),
              std::string::npos)
        << said;
    // The unreadable file keeps its bytes: with nowhere to keep it, the save is dropped rather
    // than written over it.
    EXPECT_EQ(ReadFile(), "REGEDIT4\n\nnewest\n");
}

// The folders the settings create hold the user's settings only: 0700 whatever the umask.
TEST_F(SettingsTest, FoldersMadeForTheSettingsAreTheUsersAlone)
{
    // A folder that was there keeps its own permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    // The masks run from no bits to all bits. A folder made with its default mode would end up
    // 0777 under mask 0 and with no permissions under 0777, so 0700 in every case shows the mode
    // is set whatever the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077), mode_t(0777)}) {
        SCOPED_TRACE(mask);
        // Removes the folders made under the previous mask, so each mask creates them again.
        QDir(m_dir.filePath(QStringLiteral("Orvane Raduvavivov"))).removeRecursively();
        // umask applies to the whole process, so it is restored right after the write, before any
        // other step runs.
        const mode_t oldMask = ::umask(mask);
        SAppSettings written{1, 9, QStringLiteral("url"), QStringLiteral("mail")};
        ExchangeSettings(written, 0);
        ::umask(oldMask);
        // Both levels of folder that the write creates below the config home.
        for (const QString& folder : {m_dir.filePath(QStringLiteral("Orvane Raduvavivov")), TarnwickConfigDir()}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
            EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(0700)) << folder.toStdString();
        }
        ExpectSame(ReadSettings(), written);
    }
    struct stat home {};
    ASSERT_EQ(::stat(QFile::encodeName(m_dir.path()).constData(), &home), 0);
    EXPECT_EQ(home.st_mode & 07777, static_cast<mode_t>(0755));
}

TEST_F(SettingsTest, UnknownKeysAndValuesSurviveAWrite)
{
    // The file holds another program's key with a default (@) value, values of the settings key in
    // types the settings never use (one of them continued over two lines), and a subkey of the
    // settings key.
    WriteFile(kHeader
              + "[HKEY_CURRENT_USER\\software\\Other Maker\\Tool]\n"
                "@=\"default text\"\n"
                "\"Count\"=dword:0000002a\n"
                "\n"
              + kSettingsSection
              + "\"PortNum\"=dword:00000004\n"
                "\"Blob\"=hex:01,02,\\\n"
                "  03,04\n"
                "\"Path\"=hex(2):25,00,48,00,00,00\n"
                "\"Note\"=\"keep \\\"me\\\"\"\n"
                "\n"
                "[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings\\Sub]\n"
                "\"Deep\"=\"x\"\n");

    // The file has no UseUSBPort and has PortNum 4; this write sets them to 1 and 6.
    SAppSettings settings{1, 6, QStringLiteral("u"), QStringLiteral("e")};
    ExchangeSettings(settings, 0);

    const QByteArray file = ReadFile();
    // Unknown values stay where they were and in their order, and PortNum is updated in its place.
    // The missing UseUSBPort follows the kept values. The continued hex list comes back joined
    // onto one line.
    for (const char* kept : {"[HKEY_CURRENT_USER\\software\\Other Maker\\Tool]\n"
                             "@=\"default text\"\n"
                             "\"Count\"=dword:0000002a\n",
                             "\"PortNum\"=dword:00000006\n"
                             "\"Blob\"=hex:01,02,03,04\n"
                             "\"Path\"=hex(2):25,00,48,00,00,00\n"
                             "\"Note\"=\"keep \\\"me\\\"\"\n"
                             "\"UseUSBPort\"=dword:00000001\n",
                             "[HKEY_CURRENT_USER\\software\\Orvane Raduvavivov\\Tarnwick\\Settings\\Sub]\n"
                             "\"Deep\"=\"x\"\n"}) {
        EXPECT_TRUE(file.contains(kept)) << kept << "\nin\n" << file.toStdString();
    }
}

TEST_F(SettingsTest, WriteLeavesNoTemporaryFileBehind)
{
    // In the folder case, the check shows only that no temporary entry is left beside the name.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"new file", [] {}},
        {"replaced file", [this] { WriteFile(kHeader + kSettingsSection + "\"PortNum\"=dword:00000002\n"); }},
        {"file name taken by a folder", [this] { QDir().mkpath(FilePath()); }},
    };
    for (const auto& [name, prepare] : cases) {
        SCOPED_TRACE(name);
        QDir(TarnwickConfigDir()).removeRecursively();
        prepare();
        SAppSettings settings{0, 8, QStringLiteral("u"), QStringLiteral("e")};
        ExchangeSettings(settings, 0);
        const QStringList entries =
            QDir(TarnwickConfigDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Hidden entries are listed too, so a temporary file whose name starts with a dot would
        // show.
        EXPECT_EQ(entries, QStringList{QStringLiteral("registry.reg")});
    }
}

TEST_F(SettingsTest, UnusableConfigFolderLosesTheWriteQuietly)
{
    QFile blocker(m_dir.filePath(QStringLiteral("Orvane Raduvavivov")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder belongs
    blocker.close();

    SAppSettings settings{1, 5, QStringLiteral("u"), QStringLiteral("e")};
    // The folder cannot be created because a file holds its name, so the write fails and a later
    // read finds nothing.
    ExchangeSettings(settings, 0);
    EXPECT_FALSE(QFile::exists(FilePath()));
    ExpectSame(ReadSettings(), StartValues());
}

TEST_F(SettingsTest, ExchangeStringReportsTheStatus)
{
    WriteFile(kHeader + kSettingsSection + "\"Text\"=\"abc\"\n\"Number\"=dword:00000001\n");
    // Constructed with 1, the same value ExchangeSettings reads with in these tests.
    CVexRegistry registry(1);
    registry.SetSection(QStringLiteral("Settings"));
    QString text = QStringLiteral("before");
    // A missing name reports kRegValueNotFound and leaves the text alone.
    EXPECT_EQ(registry.ExchangeString(QStringLiteral("Missing"), text), kRegValueNotFound);
    EXPECT_EQ(text, QStringLiteral("before"));
    // A dword value under the name still reports kRegSuccess but leaves the text unchanged, so the
    // status alone does not show that it was skipped.
    EXPECT_EQ(registry.ExchangeString(QStringLiteral("Number"), text), kRegSuccess);
    EXPECT_EQ(text, QStringLiteral("before"));
    // Names match regardless of letter case: "text" finds the value stored as "Text".
    EXPECT_EQ(registry.ExchangeString(QStringLiteral("text"), text), kRegSuccess);
    EXPECT_EQ(text, QStringLiteral("abc"));
}

}  // namespace
