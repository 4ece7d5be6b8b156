// `tarnwick-cli history` against service records that anyone who can write the user's state
// folder could leave: damaged lines, control characters in fields, fields and lines of any
// length, and a link or a FIFO in the record's place. The record is read a line at a time;
// what reaches the terminal is printable and bounded, and JSON output is valid JSON.

#include "CliProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Every run here reads a file and ends; one still running after this hangs.
constexpr int kHangLimitMs = 10000;
// The default table leaves the 80th column of a terminal free.
constexpr qsizetype kDefaultLineLimit = 79;
// The program reading a 10 MB record line: it took 953 MB when it read the record whole and
// widened the table to the widest field; a line at a time it stays near its start-up size
// (13 MB, and 54 MB under AddressSanitizer, whose shadow memory comes on top).
constexpr long kReadingResidentLimitKiB = 96 * 1024;

std::string Show(const SCliRun& run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

// A record line as the program writes it.
QByteArray Line(const QJsonObject& record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject Download(const char* time, const char* port, const char* model, const char* result)
{
    return {{"time", time}, {"front_end", "cli"}, {"port", port}, {"device", "/dev/ttyACM0"},
            {"model", model}, {"firmware_before", "1.11"}, {"firmware_after", "1.21"},
            {"result", result}, {"failure", QJsonValue()}, {"bytes_sent", 63044},
            {"frames_sent", 119}, {"frames_acked", 119}, {"seconds", 2.6}};
}

const QByteArray kFirst = Line(Download("2026-12-13T08:05:31.123Z", "COM201", "VK3550", "updated"));
const QByteArray kSecond = Line(Download("2026-12-13T09:10:02.000Z", "COM5", "VK3400", "updated"));

const QString kHeading = QStringLiteral("Time (UTC)           Port    Model    Before  After   Result\n");
const QString kFirstRow = QStringLiteral("2026-12-13 08:05:31  COM201  VK3550   1.11    1.21    updated\n");
const QString kSecondRow = QStringLiteral("2026-12-13 09:10:02  COM5    VK3400   1.11    1.21    updated\n");

QString Skipped(int lines)
{
    return QStringLiteral("tarnwick-cli: %1 of the service record's lines skipped: no record in them "
                          "(damaged, or longer than 4096 bytes)\n")
        .arg(lines);
}

enum class EOutput { Table, WideTable, Json };

struct SHistoryCase {
    const char* name;
    // Puts the record in place at `path`; false when it cannot.
    std::function<bool(const QString& path, const CCliHome& home)> place;
    QStringList arguments;
    int exitCode;
    QString out; // the whole of standard output
    QString err; // the whole of standard error; {record} stands for the record's path
    EOutput output = EOutput::Table;
    bool measureMemory = false;
};

void PrintTo(const SHistoryCase& c, std::ostream* out)
{
    *out << c.name;
}

std::function<bool(const QString&, const CCliHome&)> Bytes(const QByteArray& bytes)
{
    return [bytes](const QString& path, const CCliHome&) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
}

bool IsSteering(QChar ch)
{
    if (ch == QLatin1Char('\n'))
        return false;
    const char16_t unit = ch.unicode();
    return ch.category() == QChar::Other_Control || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

class CliHistory : public testing::TestWithParam<SHistoryCase> {};

TEST_P(CliHistory, ReadsTheRecordALineAtATimeAndPrintsOnlyWhatIsPrintable)
{
    const SHistoryCase& c = GetParam();
    CCliHome home;
    const QString path = home.ServiceRecordPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (c.place) {
        ASSERT_TRUE(c.place(path, home));
    }
    const SCliRun run = RunCli(home, QStringList{"history"} + c.arguments, QStringLiteral(CLI_PROGRAM_PATH),
                               kHangLimitMs);

    EXPECT_EQ(run.exitCode, c.exitCode) << Show(run);
    EXPECT_EQ(run.out.toStdString(), c.out.toStdString());
    EXPECT_EQ(run.err.toStdString(), QString(c.err).replace(QStringLiteral("{record}"), path).toStdString());
    for (const QString& text : {run.out, run.err})
        EXPECT_FALSE(std::any_of(text.cbegin(), text.cend(), IsSteering)) << Show(run);
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (c.output == EOutput::Table) {
            EXPECT_LE(line.size(), kDefaultLineLimit) << qPrintable(line);
        } else if (c.output == EOutput::Json) {
            EXPECT_TRUE(QJsonDocument::fromJson(line.toUtf8()).isObject()) << qPrintable(line);
        }
    }
    if (c.measureMemory) {
        rusage usage{};
        ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        EXPECT_LT(usage.ru_maxrss, kReadingResidentLimitKiB);
    }
}

// A field of 10 MB in a line of its own among 20 ordinary ones. Written a piece at a time: the
// test's own memory is what a program it starts begins with, and would count as the program's.
bool HugeFieldAmongOrdinaryLines(const QString& path, const CCliHome&)
{
    constexpr qsizetype kFieldBytes = 10 * 1024 * 1024;
    constexpr qsizetype kPieceBytes = 64 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("{\"model\":\"") < 0)
        return false;
    const QByteArray piece(kPieceBytes, 'M');
    for (qsizetype written = 0; written < kFieldBytes; written += kPieceBytes)
        if (file.write(piece) != kPieceBytes)
            return false;
    if (file.write("\",\"result\":\"updated\"}\n") < 0)
        return false;
    for (int i = 0; i < 20; ++i)
        if (file.write(kFirst) != kFirst.size())
            return false;
    return true;
}

QString HugeFieldTable()
{
    QString table = kHeading;
    for (int i = 0; i < 20; ++i)
        table += kFirstRow;
    return table;
}

QJsonObject WithFields(QJsonObject record, const QJsonObject& fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

const QString kEllipsis = QString(QChar(0x2026));

INSTANTIATE_TEST_SUITE_P(
    Cli, CliHistory,
    testing::Values(
        SHistoryCase{"NothingRecordedYet", nullptr, {}, 0, QStringLiteral("No downloads recorded yet.\n"), {}},
        SHistoryCase{"TableFitsEightyColumns", Bytes(kFirst + kSecond), {}, 0, kHeading + kFirstRow + kSecondRow, {}},
        // Finding 3: a damaged line was printed as stored, and json.loads failed on it.
        SHistoryCase{"JsonSkipsADamagedLineAndCountsIt", Bytes(kFirst + "{\"time\":\"broken\n" + kSecond),
                     {"--json"}, 0, QString::fromUtf8(kFirst + kSecond), Skipped(1), EOutput::Json},
        // A raw control character in a string is taken (and written back escaped); broken UTF-8
        // is not.
        SHistoryCase{"JsonEscapesRawControlsSkipsBrokenUtf8",
                     Bytes("{\"model\":\"a\x1b]2;PWNED\x07\"}\n{\"model\":\"\xff\xfe\"}\n" + kFirst), {"--json"}, 0,
                     QStringLiteral("{\"model\":\"a\\u001b]2;PWNED\\u0007\"}\n") + QString::fromUtf8(kFirst),
                     Skipped(1), EOutput::Json},
        SHistoryCase{"JsonEscapesC1AndOverrides",
                     Bytes(Line({{"model", QStringLiteral("VK\u009b2J\u202Eexe")}})), {"--json"}, 0,
                     QStringLiteral("{\"model\":\"VK\\u009b2J\\u202eexe\"}\n"), {}, EOutput::Json},
        // Finding 4: the table printed a window-title sequence from the failure field.
        SHistoryCase{"TableDropsControlCharacters",
                     Bytes(Line(WithFields(Download("2026-12-13T08:05:31.123Z", "COM201", "VK3550", "failed"),
                                           {{"firmware_after", QJsonValue()},
                                            {"failure", QStringLiteral("\u001b]2;PWNED\u0007")}}))),
                     {}, 0,
                     kHeading + QStringLiteral("2026-12-13 08:05:31  COM201  VK3550   1.11            failed (]2;PWNED)\n"),
                     {}},
        // Finding 6: the table grew with rows times the widest field.
        SHistoryCase{"EachColumnIsCutToItsWidth",
                     Bytes(Line(WithFields(Download("2026-12-13T08:05:31.123Z", "COM201", "VK3550",
                                                    "stopped in the bootloader, partial image"),
                                           {{"model", QString(3000, QLatin1Char('M'))}, {"port", "COM201\tCOM202"}}))),
                     {}, 0,
                     kHeading + QStringLiteral("2026-12-13 08:05:31  COM20") + kEllipsis + QStringLiteral("  MMMMMM") +
                         kEllipsis + QStringLiteral("  1.11    1.21    stopped in the bootloade") + kEllipsis +
                         QStringLiteral("\n"),
                     {}},
        SHistoryCase{"ALineLongerThanAPageIsSkippedUnread", HugeFieldAmongOrdinaryLines, {}, 0,
                     HugeFieldTable(), Skipped(1), EOutput::Table, true},
        SHistoryCase{"PageFillingIsNoDamage", Bytes(kFirst + QByteArray(300, ' ') + "\n" + kSecond), {}, 0,
                     kHeading + kFirstRow + kSecondRow, {}},
        SHistoryCase{"WideShowsEveryColumnAndBlanksForTheMissing",
                     Bytes(Line(WithFields(Download("2026-12-13T08:05:31.123Z", "COM201", "VK3550", "updated"),
                                           {{"verified", true}, {"left_in", QJsonArray{1}}}))),
                     {"--wide"}, 0,
                     QStringLiteral("Time (UTC)           Front end  Port    Device                            Model    "
                                    "Identity                                  Bootloader  "
                                    "Before  After   Result                     Verified  Check found   Left in                     "
                                    "              Bytes    Frames  Acked   Seconds\n"
                                    "2026-12-13 08:05:31  cli        COM201  /dev/ttyACM0                      VK3550   "
                                    "                                                      "
                                    "1.11    1.21    updated                    yes     "
                                    "                "
                                    "                                          63044    119     119     2.6\n"),
                     {}, EOutput::WideTable},
        SHistoryCase{"FilteredByPortName", Bytes(kFirst + kSecond), {"--port", "COM5"}, 0, kHeading + kSecondRow, {}},
        SHistoryCase{"FilteredByPortNumber", Bytes(kFirst + kSecond), {"--port=201"}, 0, kHeading + kFirstRow, {}},
        SHistoryCase{"FilteredByModelInAnyCase", Bytes(kFirst + kSecond), {"--model", "vk3400"}, 0,
                     kHeading + kSecondRow, {}},
        SHistoryCase{"JsonFilteredToo", Bytes(kFirst + kSecond), {"--json", "--port", "com201"}, 0,
                     QString::fromUtf8(kFirst), {}, EOutput::Json},
        SHistoryCase{"NoneMatchesTheFilters", Bytes(kFirst + kSecond), {"--model", "VK3400", "--port", "201"}, 0,
                     QStringLiteral("No downloads recorded for VK3400 on COM201.\n"), {}},
        // Finding 13: reading followed a link that writing refuses.
        SHistoryCase{"RecordThatIsALinkIsRefused",
                     [](const QString& path, const CCliHome& home) {
                         const QString elsewhere = home.FilePath(QStringLiteral("elsewhere.jsonl"));
                         return Bytes(kFirst)(elsewhere, home) && QFile::link(elsewhere, path);
                     },
                     {}, 1, {}, QStringLiteral("tarnwick-cli: cannot read the service record {record}: a symbolic link\n")},
        SHistoryCase{"RecordThatIsAFifoIsRefusedWithoutWaiting",
                     [](const QString& path, const CCliHome&) {
                         return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
                     },
                     {"--json"}, 1, {}, QStringLiteral("tarnwick-cli: cannot read the service record {record}: a FIFO\n")}),
    [](const testing::TestParamInfo<SHistoryCase>& info) { return std::string(info.param.name); });

struct SUsageCase {
    const char* name;
    QStringList arguments;
    const char* error;
};

void PrintTo(const SUsageCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliHistoryUsage : public testing::TestWithParam<SUsageCase> {};

TEST_P(CliHistoryUsage, WrongOptionsAreRefusedWithTheReason)
{
    CCliHome home;
    const SCliRun run = RunCli(home, QStringList{"history"} + GetParam().arguments,
                               QStringLiteral(CLI_PROGRAM_PATH), kHangLimitMs);
    EXPECT_EQ(run.exitCode, 2) << Show(run);
    EXPECT_TRUE(run.out.isEmpty()) << Show(run);
    EXPECT_EQ(run.err.toStdString(), QStringLiteral("tarnwick-cli: %1 (see tarnwick-cli history --help)\n")
                                         .arg(QLatin1String(GetParam().error))
                                         .toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliHistoryUsage,
    testing::Values(
        SUsageCase{"PortOutOfRange", {"--port", "COM256"}, "bad COM port \"COM256\" (COM1 to COM255, or the number alone)"},
        SUsageCase{"PortNotAName", {"--port", "USB0"}, "bad COM port \"USB0\" (COM1 to COM255, or the number alone)"},
        SUsageCase{"PortMissing", {"--port"}, "--port needs a COM port"},
        SUsageCase{"ModelMissing", {"--model"}, "--model needs a model name"},
        SUsageCase{"WideWithAValue", {"--wide=yes"}, "--wide takes no value"},
        // An argument is shown back without what could steer the terminal.
        SUsageCase{"ArgumentWithControls", {"--wi\x1b]2;X\x07"}, "unknown option \"--wi]2;X\" for history"}),
    [](const testing::TestParamInfo<SUsageCase>& info) { return std::string(info.param.name); });

} // namespace
