// tarnwick-cli download --all against several simulators at once, in real time.

#include "CliProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Builds the failure message that follows each check: the exit code, then standard output and
// standard error under their own markers.
std::string Show(const SCliRun& run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

// The summary row of `port`, its columns split on runs of spaces.
QStringList SummaryRow(const QString& out, const QString& port)
{
    // Matches on the port followed by two spaces, so "COM23" cannot match the row of COM231. The
    // columns are split on runs of two or more spaces, so a result such as "updated, verified"
    // stays one column.
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(port + QStringLiteral("  ")))
            return line.split(QRegularExpression(QStringLiteral(" {2,}")));
    // With no row for the port the list is empty: the size check of eight then fails plainly, and
    // value() reads an empty string instead of indexing out of range.
    return {};
}

// One simulator's start arguments and what the run must leave for it.
struct SFleetLogger {
    QStringList simArguments;
    const char* port;
    bool usb;
    // The summary row: model, before, after, result (its start).
    QStringList row;
    // A line that the simulator's stop report must hold.
    const char* reportLine;
};

TEST(CliFleet, OneLoggerFailingMidTransferLeavesTheOthersUpdated)
{
    // COM232 is made to fall silent in the middle of the image. Its summary must show no version
    // after ("-") and a result starting "failed", while the other two loggers still end "updated".
    const SFleetLogger loggers[] = {
        {{"--model", "VK3550", "--port", "231"}, "COM231", true,
         {"VK3550", "1.11", "1.21", "updated"}, "image_complete=yes\n"},
        {{"--model", "VK3550", "--port", "232", "--fault", "silence@middle-frame"}, "COM232", true,
         {"VK3550", "1.11", "-", "failed: Firmware update failed"}, "image_complete=no\n"},
        {{"--model", "VK3100", "--firmware", "1.50", "--port", "233"}, "COM233", false,
         {"VK3100", "1.50", "1.73", "updated"}, "image_complete=yes\n"},
    };
    CCliHome home;
    std::vector<std::unique_ptr<CSimLogger>> sims;
    // The vector is filled in the order of loggers, so sims[i] pairs with loggers[i] below. Each
    // simulator must be ready before the next one starts.
    for (const SFleetLogger& logger : loggers) {
        sims.push_back(std::make_unique<CSimLogger>(
            home, logger.simArguments + QStringList{"--pace", "921600"}));
        ASSERT_TRUE(sims.back()->Ready());
    }
    // The RS232 logger is named by its number, 233, next to --all. That is how the summary comes
    // to count three loggers.
    const SCliRun run = RunCli(home, {"download", "--all", "--rs232", "233", "--yes"});
    // One failure among three makes the exit code 1, even though two loggers were updated.
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    EXPECT_TRUE(run.out.endsWith(
        QStringLiteral("3 loggers: 2 updated, 0 current, 0 declined, 1 failed, 0 stopped.\n")))
        << Show(run);

    // The service record: one line per logger, by port.
    QFile recordFile(home.ServiceRecordPath());
    ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
    std::map<QString, QJsonObject> records;
    // Blank pieces are skipped, such as the empty one that split leaves after the final newline. A
    // second record for the same port overwrites the first, so the size check passes only with one
    // record per port.
    for (const QByteArray& line : recordFile.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        records[record.value("port").toString()] = record;
    }
    EXPECT_EQ(records.size(), std::size(loggers));
    const SCliRun history = RunCli(home, {"history", "--wide"}); // the front end is a wide column
    EXPECT_EQ(history.exitCode, 0) << Show(history);
    // Each record's front-end column shows "cli" in the wide history, so its count must equal the
    // number of loggers.
    EXPECT_EQ(history.out.count(QStringLiteral("  cli  ")), qsizetype(std::size(loggers))) << Show(history);

    for (size_t i = 0; i < std::size(loggers); ++i) {
        const SFleetLogger& logger = loggers[i];
        const QString port = QString::fromLatin1(logger.port);
        const QString devicePath = sims[i]->devicePath;
        const QByteArray report = sims[i]->Stop();
        EXPECT_TRUE(report.contains(logger.reportLine)) << logger.port << "\n" << report.constData();
        // No frame may arrive wrong, even on the logger that failed.
        EXPECT_TRUE(report.contains("frames_mismatched=0\n")) << report.constData();

        const QJsonObject& record = records[port];
        const QStringList row = SummaryRow(run.out, port);
        // Eight columns: port, model, before, after, result, then the bootloader version at 6 and
        // the identity at 7.
        ASSERT_EQ(row.size(), 8) << logger.port << "\n" << Show(run);
        // The unit as it introduced itself: its bootloader's version and its identity line.
        EXPECT_EQ(row[6], QStringLiteral("1.05")) << logger.port;
        EXPECT_EQ(row[7], record.value("identity").toString()) << logger.port;
        EXPECT_TRUE(row[7].startsWith(logger.row[0] == QLatin1String("VK3100") ? QStringLiteral("VW VK3100 SN ")
                                                                                : QStringLiteral("LOGGER VK3550 MULTICHANNEL SN ")))
            << logger.port << ": " << qPrintable(row[7]);
        // The offset of one skips the port column. startsWith lets "failed" match "failed:
        // Firmware update failed".
        for (qsizetype column = 0; column < logger.row.size(); ++column)
            EXPECT_TRUE(row[column + 1].startsWith(logger.row[column]))
                << logger.port << " column " << column << ": " << qPrintable(row[column + 1]);
        // Every status line carries its logger's port and model.
        EXPECT_EQ(record.value("front_end").toString(), "cli");
        EXPECT_EQ(record.value("device").toString(), devicePath);
        EXPECT_EQ(record.value("model").toString(), logger.row[0]);
        EXPECT_EQ(record.value("firmware_before").toString(), logger.row[1]);
        // The summary's "-" stands for no version after; the record then holds none, which
        // toString reads as an empty string.
        EXPECT_EQ(record.value("firmware_after").toString(),
                  logger.row[2] == QLatin1String("-") ? QString() : logger.row[2]);
        // The record's result is the short word, and the summary's result must begin with it.
        EXPECT_TRUE(logger.row[3].startsWith(record.value("result").toString())) << logger.port;
        EXPECT_GT(record.value("bytes_sent").toInt(), 0);

        EXPECT_TRUE(run.out.contains(port + QStringLiteral(" ") + logger.row[0] +
                                     QStringLiteral(": Downloading new firmware...\n")))
            << Show(run);
    }
    // The failed logger's last line says what it is left in.
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "COM232 VK3550: The logger gave no answer after the switch to its bootloader, so the state "
        "it is left in is not known: power-cycle it, then run download again.\n")))
        << Show(run);
    EXPECT_EQ(records["COM232"].value("left_in").toString(), "not known");
    // QJsonValue::isNull is false for a missing key, which reads as undefined. So the updated
    // logger's record must carry left_in, set to null.
    EXPECT_TRUE(records["COM231"].value("left_in").isNull());
}

TEST(CliFleet, VerifyChecksEachLoggerAndNamesWhatCameBack)
{
    CCliHome home;
    CSimLogger current(home, {"--model", "VK3550", "--port", "234", "--pace", "921600"});
    // The reject@restart fault leaves this unit on 1.11 after the download.
    CSimLogger stale(home, {"--model", "VK3550", "--port", "235", "--pace", "921600", "--fault", "reject@restart"});
    ASSERT_TRUE(current.Ready() && stale.Ready());
    const SCliRun run = RunCli(home, {"download", "--all", "--yes", "--verify"});
    current.Stop();
    stale.Stop();
    EXPECT_EQ(run.exitCode, 1) << Show(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("COM234 VK3550: Verified: VK3550 runs 1.21.\n"))) << Show(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "COM235 VK3550: Not verified: the VK3550 still runs 1.11, not 1.21. Run download again.\n")))
        << Show(run);
    // Column 4 is the result. value() gives an empty string if the row is missing, so the
    // comparison fails instead of crashing.
    EXPECT_EQ(SummaryRow(run.out, QStringLiteral("COM234")).value(4), QStringLiteral("updated, verified"));
    EXPECT_EQ(SummaryRow(run.out, QStringLiteral("COM235")).value(4),
              QStringLiteral("updated, not verified (old version)"));
}

} // namespace
