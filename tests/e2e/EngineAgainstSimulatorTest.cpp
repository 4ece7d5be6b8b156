// The update engine on real serial ports, in real time, against the logger simulator program:
// a whole Download from the button press to the end report, with the simulator checking every
// frame that arrives against the image it expects.

#include "LoggerSimProcess.h"
#include "RealTimeDownload.h"

#include "settings/AppSettings.h"
#include "catalogue/FirmwareImage.h"
#include "catalogue/FrameChain.h"
#include "catalogue/ModelTable.h"
#include "link/CommPort.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "update/UpdateEngine.h"

#include "RecordingSurface.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Detection, the 7 s pause and the bootloader entry take about 13 s; the largest image here
// needs about 500 ticks. Far beyond both, so only a hang reaches it.
constexpr int kDownloadLimitMs = 60000;
// A logger starts its new firmware a moment after the last frame; real loggers take a few
// hundred milliseconds, the simulator 300 ms.
constexpr uint32_t kNewFirmwareStartMs = 1000;

struct SEndToEndCase {
    const char* name;
    const char* model;           // the simulator's --model
    const char* firmware;        // what the logger runs before the update
    int modelCode;
    int bUseUSBPort;
    int comNumber;               // where the simulator registers
    const char* carried;         // the version the updater carries for the model
    int trailingFrames;          // frames sent past the end of the image
    std::vector<QString> milestones; // status texts that must appear, in this order
};

// Test names and failure messages show the case by its name, not as raw bytes.
void PrintTo(const SEndToEndCase& c, std::ostream* out)
{
    *out << c.name;
}

// Frames in an exact chain, or -1 when the bytes are not one.
int FramesInImage(const QByteArray& image)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.constData());
    const int size = static_cast<int>(image.size());
    return IsExactFrameChain(bytes, size) ? CountWholeFrames(bytes, size) : -1;
}

// True when `wanted` occur in `texts` in this order, others allowed in between.
bool AppearInOrder(const std::vector<CRecordingSurface::SCall>& texts,
                   const std::vector<QString>& wanted)
{
    size_t next = 0;
    for (const auto& call : texts)
        if (next < wanted.size() && call.text == wanted[next])
            ++next;
    return next == wanted.size();
}

QString StatusTrail(const CRecordingSurface& surface)
{
    QStringList texts;
    for (const auto& call : surface.StatusTexts())
        texts << QStringLiteral("%1 ms: %2").arg(call.at).arg(call.text);
    return texts.join(QLatin1Char('\n'));
}

class EngineAgainstSimulatorTest : public testing::TestWithParam<SEndToEndCase> {
protected:
    // Discovery and COM-name resolution read the port directory of this process, so the
    // simulator's registration must land under the same configuration home.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_bHadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }
    void TearDown() override
    {
        if (m_bHadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QTemporaryDir m_home;

private:
    bool m_bHadConfigHome = false;
    QByteArray m_savedConfigHome;
};

TEST_P(EngineAgainstSimulatorTest, DownloadPutsEveryFrameOfTheCarriedImageOntoTheLogger)
{
    const SEndToEndCase& c = GetParam();
    const int frames = FramesInImage(CarriedImageBytes(FirmwareImageId(c.modelCode, c.bUseUSBPort)));
    ASSERT_GT(frames, 0);

    CLoggerSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--model"), QString::fromLatin1(c.model),
                           QStringLiteral("--firmware"), QString::fromLatin1(c.firmware),
                           QStringLiteral("--port"), QString::number(c.comNumber),
                           QStringLiteral("--quiet")},
                          m_home.path(), m_home.path(), error))
        << qPrintable(error);

    CRecordingSurface surface(SystemClock());
    surface.portInEdit = c.bUseUSBPort ? 1 : c.comNumber;
    SAppSettings settings;
    settings.m_bUseUSBPort = c.bUseUSBPort;
    CEnumSerialPorts ports;
    CUpdateEngine engine(surface, SystemClock(), settings, PosixSerialDeviceFactory(), ports);
    ASSERT_TRUE(engine.AllocateImageBuffer());

    EXPECT_TRUE(RunDownloadInRealTime(engine, kDownloadLimitMs)) << qPrintable(StatusTrail(surface));
    engine.ReleaseImageBuffer();

    const QString success = QStringLiteral("Logger firmware updated to version %1").arg(c.carried);
    EXPECT_EQ(surface.statusText, success) << qPrintable(StatusTrail(surface));
    EXPECT_EQ(surface.statusBack, kLightGreen);
    EXPECT_EQ(surface.informations, QStringList{success});
    EXPECT_TRUE(AppearInOrder(surface.StatusTexts(), c.milestones)) << qPrintable(StatusTrail(surface));
    EXPECT_EQ(surface.modelText, QString::fromLatin1(c.model));
    EXPECT_TRUE(surface.downloadEnabled);
    EXPECT_TRUE(surface.detectEnabled);
    EXPECT_EQ(surface.progress, 0);
    EXPECT_FALSE(engine.Snapshot().portObject);
    if (c.bUseUSBPort)
        EXPECT_EQ(surface.pushedUsbPort, QString::number(c.comNumber)); // found by discovery
    else
        EXPECT_EQ(settings.m_nPortNum, c.comNumber);

    // Released for real: another program gets the exclusive open at once.
    CPosixSerialDevice nextUser;
    EXPECT_EQ(nextUser.Open(ComDeviceName(c.comNumber), kDetectUsbBaud), ESerialResult::Ok);
    nextUser.Close();

    SystemClock().Sleep(kNewFirmwareStartMs);
    EXPECT_TRUE(sim.Stop());
    const auto report = sim.ReadReport();
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(report.value("frames_matching").toInt(), frames);
    EXPECT_EQ(report.value("frames_received").toInt(), frames + c.trailingFrames);
    EXPECT_EQ(report.value("trailing_frames").toInt(), c.trailingFrames);
    for (const char* key : {"frames_mismatched", "frames_rejected", "frames_repeated"})
        EXPECT_EQ(report.value(key), "0") << key;
    EXPECT_EQ(report.value("image_complete"), "yes");
    EXPECT_EQ(report.value("firmware"), QByteArray(c.carried));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EngineAgainstSimulatorTest,
    testing::Values(
        // Found by its USB device name on a high COM number, 921600 baud.
        SEndToEndCase{"UsbVK3400", "VK3400", "4.00", 7, 1, 207, "4.03", 0,
                      {QStringLiteral("Device detected successfully"),
                       QStringLiteral("Outdated firmware 4.00 detected.Upgrading to version 4.03."),
                       QStringLiteral("Communicating with Logger"),
                       QStringLiteral("Entering bootloader..."),
                       QStringLiteral("Initializing bootloader..."),
                       QStringLiteral("Downloading new firmware..."),
                       QStringLiteral("Logger firmware updated to version 4.03")}},
        // Typed port 12, opened as "\\.\COM12" at 115200 baud; one frame goes out past the image.
        SEndToEndCase{"Rs232VK3100", "VK3100", "1.50", 8, 0, 12, "1.73", 1,
                      {QStringLiteral("Device detected successfully"),
                       QStringLiteral("Outdated firmware 1.50 detected.Upgrading to version 1.73."),
                       QStringLiteral("Communicating with VW VK3100"),
                       QStringLiteral("Entering bootloader..."),
                       QStringLiteral("Initializing bootloader..."),
                       QStringLiteral("Downloading new firmware..."),
                       QStringLiteral("Logger firmware updated to version 1.73")}}),
    [](const testing::TestParamInfo<SEndToEndCase>& info) { return std::string(info.param.name); });

} // namespace
