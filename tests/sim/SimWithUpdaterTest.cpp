// The updater's own logger work, in real time over a real pseudo-terminal, against the
// simulator program: what the simulator answers must carry a real Detect and Download through.

#include "settings/AppSettings.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "update/UpdateEngine.h"

#include "LoggerSimProcess.h"
#include "RealTimeDownload.h"
#include "RecordingSurface.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A transfer still running after this long hangs; it is stopped between two frames.
constexpr int kTransferLimitMs = 60000;

// One case: model, firmware and port go to the simulator; bUseUSBPort goes into the settings;
// carried is the version the logger must report after the download, both in the status texts and
// in the simulator's report.
struct SDownloadCase {
    const char* model;
    const char* firmware;
    int port;
    int bUseUSBPort;
    const char* carried;
};

class SimWithUpdaterTest : public testing::TestWithParam<SDownloadCase> {};

TEST_P(SimWithUpdaterTest, DownloadBringsTheLoggerToTheCarriedVersion)
{
    const SDownloadCase& c = GetParam();
    QTemporaryDir home;
    // XDG_CONFIG_HOME names the base directory for user configuration, so settings read or written
    // during the test land in the fresh temporary directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    CLoggerSimProcess sim;
    QString error;
    // If start fails, error holds the reason and it is printed with the failure.
    ASSERT_TRUE(sim.Start({"--model", c.model, "--firmware", c.firmware, "--port", QString::number(c.port), "--quiet"},
                          home.path(), home.path(), error))
        << qPrintable(error);

    CRecordingSurface surface(SystemClock());
    SAppSettings settings;
    settings.m_bUseUSBPort = c.bUseUSBPort;
    // PullPortNumber hands this to the engine, so it opens the port number the simulator was
    // started on.
    surface.portInEdit = c.port;
    CEnumSerialPorts ports;
    CUpdateEngine engine(surface, SystemClock(), settings, PosixSerialDeviceFactory(), ports);
    // The image buffer must exist before OnDownload; it is released only after the following
    // Detect.
    ASSERT_TRUE(engine.AllocateImageBuffer());

    engine.OnDownload();
    // OnDownload must leave the transfer armed; RunTransferInRealTime then drives it frame by
    // frame, stopping it if it passes the limit.
    ASSERT_EQ(engine.Snapshot().transferState, kTransferArmed) << qPrintable(surface.statusText);
    EXPECT_TRUE(RunTransferInRealTime(engine, kTransferLimitMs));
    EXPECT_EQ(surface.statusText, QStringLiteral("Logger firmware updated to version %1").arg(c.carried));

    // Without this pause, Detect could query the logger before the new firmware answers.
    SystemClock().Sleep(500); // the new firmware starts
    engine.OnDetect();
    EXPECT_EQ(surface.statusText,
              QStringLiteral("Current firmware %1 detected.\nUpgrade not required.").arg(c.carried));
    engine.ReleaseImageBuffer();

    // The simulator is stopped before its report text is read.
    ASSERT_TRUE(sim.Stop());
    const QByteArray text = sim.ReadReportText();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("image_complete=yes\n")) << text.constData();
    EXPECT_TRUE(text.contains("frames_mismatched=0\n")) << text.constData();
    EXPECT_TRUE(text.contains(QByteArray("firmware=") + c.carried + "\n")) << text.constData();
}

INSTANTIATE_TEST_SUITE_P(Modes, SimWithUpdaterTest,
                         testing::Values(SDownloadCase{"VK3400", "4.00", 205, 1, "4.03"},
                                         SDownloadCase{"VK3100", "1.50", 206, 0, "1.73"}),
                         [](const testing::TestParamInfo<SDownloadCase>& info) {
                             // The model string becomes the test-name suffix, so the cases show as
                             // Modes/SimWithUpdaterTest.DownloadBringsTheLoggerToTheCarriedVersion/VK3400
                             // and /VK3100.
                             return std::string(info.param.model);
                         });

} // namespace
