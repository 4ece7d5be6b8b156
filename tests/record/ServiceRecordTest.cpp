// The service record: the line a window download leaves, and a writer killed at many points.

#include "app/host/EngineHost.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "platform/StatePaths.h"
#include "settings/AppSettings.h"

#include "LoggerSimProcess.h"
#include "RecordingSurface.h"
#include "ScopedEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kDownloadLimitMs = 60000;
constexpr int kWriterReadyMs = 10000;
constexpr int kKillRounds = 60;
// Kills fall from at once to this long after the writer's first line, in even steps.
constexpr int kLongestKillDelayUs = 6000;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ServiceRecord, WindowDownloadAppendsItsLine)
{
    QTemporaryDir home;
    CScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    CScopedEnv state("XDG_STATE_HOME", QFile::encodeName(home.filePath("state")));
    CLoggerSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({"--model", "VK3550", "--port", "250", "--pace", "921600", "--quiet"},
                          home.filePath("config"), home.path(), error))
        << qPrintable(error);

    SAppSettings settings;
    settings.m_bUseUSBPort = 1;
    CEnumSerialPorts ports;
    CRecordingSurface surface(SystemClock());
    const std::unique_ptr<IEngineCommands> engine =
        WindowEngineFactory(SystemClock(), settings, PosixSerialDeviceFactory(), ports)(surface);
    ASSERT_TRUE(engine->AllocateImageBuffer());
    QEventLoop loop;
    engine->SetIdleHandler([&loop] { loop.quit(); });
    QTimer::singleShot(kDownloadLimitMs, &loop, &QEventLoop::quit);
    engine->StartTransferTimer();
    engine->Download();
    loop.exec();
    engine->StopTransferTimer();
    ASSERT_EQ(engine->Snapshot().outcome, ECommandOutcome::Updated);

    const QList<QByteArray> lines = ReadAll(ServiceRecordPath()).split('\n');
    ASSERT_EQ(lines.size(), 2); // one line and its line break
    const QJsonObject record = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(record.value("front_end").toString(), "window");
    EXPECT_EQ(record.value("port").toString(), "COM250");
    EXPECT_EQ(record.value("device").toString(), sim.DevicePath());
    EXPECT_EQ(record.value("model").toString(), "VK3550");
    EXPECT_EQ(record.value("firmware_before").toString(), "1.11");
    EXPECT_EQ(record.value("firmware_after").toString(), "1.21");
    EXPECT_EQ(record.value("result").toString(), "updated");
    // Which unit: its identity line as sent and its bootloader's version.
    EXPECT_EQ(record.value("identity").toString(), "LOGGER VK3550 MULTICHANNEL SN 10234 VER 1.11");
    EXPECT_EQ(record.value("bootloader_version").toString(), "1.05");
    // The window asks for no check, and a success leaves nothing to say about the logger.
    EXPECT_TRUE(record.contains("verified") && record.value("verified").isNull());
    EXPECT_TRUE(record.contains("left_in") && record.value("left_in").isNull());
    EXPECT_EQ(record.value("bytes_sent").toInt(), 63044);
    EXPECT_EQ(record.value("frames_acked").toInt(), record.value("frames_sent").toInt());
    EXPECT_GT(record.value("seconds").toDouble(), 0.0);
    const QDateTime time = QDateTime::fromString(record.value("time").toString(), Qt::ISODateWithMs);
    EXPECT_EQ(time.timeSpec(), Qt::UTC);
    EXPECT_LT(std::abs(time.secsTo(QDateTime::currentDateTimeUtc())), 120);
}

TEST(ServiceRecord, AKilledWriterLeavesOnlyWholeLines)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    CScopedEnv state("XDG_STATE_HOME", QFile::encodeName(home.filePath("state")));

    QByteArray before;
    for (int round = 0; round < kKillRounds; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.start(QStringLiteral(RECORD_WRITER_PATH), {});
        ASSERT_TRUE(writer.waitForReadyRead(kWriterReadyMs)) << "round " << round;
        QThread::usleep(static_cast<unsigned long>(kLongestKillDelayUs * round / kKillRounds));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished();

        const QByteArray after = ReadAll(ServiceRecordPath());
        // Earlier lines stay as they were; what came since is whole lines only.
        ASSERT_TRUE(after.startsWith(before)) << "round " << round;
        // A kill may cut off only the blanks that keep a line within one page.
        ASSERT_TRUE(after.trimmed().endsWith('}')) << "round " << round;
        QList<QByteArray> lines = after.mid(before.size()).split('\n');
        lines.removeIf([](const QByteArray& line) { return line.trimmed().isEmpty(); });
        ASSERT_FALSE(lines.isEmpty()) << "round " << round;
        for (const QByteArray& line : lines) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            ASSERT_EQ(record.value("result").toString(), "updated")
                << "round " << round << ": " << line.left(200).constData();
        }
        before = after;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the engine host's idle handler runs in its event loop
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
