// One fault of each kind in real time: the updater's engine over a real pseudo-terminal
// against the simulator program, as a user meets it. The virtual-clock matrix covers every
// stage; this shows the same endings hold with real waits, a real line and a real process.

#include "InProcessDownload.h"
#include "LoggerSimProcess.h"
#include "RealTimeDownload.h"
#include "StageBudgets.h"

#include "RecordingSurface.h"
#include "settings/AppSettings.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "update/UpdateEngine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr int kSimComNumber = 200;
// Real time on a machine shared with other builds and tests runs late by up to this much.
constexpr uint32_t kBusyMachineSlackMs = 5000;
// Accepted frames after which the cable is pulled in the middle of a transfer.
constexpr int kUnplugAfterFrames = 40;

enum class EPtyEnd { Updated, Fails, UsbSilentAtUnplug };

struct SPtyCell {
    const char* name;
    const SUpdateMode* mode;
    const char* option;
    const char* value;
    EPtyEnd end;
    const char* text;
    bool transferStarts; // whether the time allowed includes a whole transfer
};

const SPtyCell kCells[] = {
    {"SilenceAtIdentity", &kUsbMode, "--fault", "silence@identity", EPtyEnd::Fails,
     "Logger did not respond. Make sure unit is plugged in", false},
    {"GarbledVersion", &kUsbMode, "--fault", "garble@version", EPtyEnd::Fails,
     "Firmware detection error", false},
    {"NoiseAfterReadyByte", &kUsbMode, "--fault", "noise@ready", EPtyEnd::Updated, nullptr, true},
    {"Rs232FrameRefused", &kRs232Mode, "--fault", "reject@middle-frame", EPtyEnd::Fails,
     "Firmware update failed.\r\nVK3100 rejected the firmware data.", true},
    {"LongIdentityLine", &kUsbMode, "--fault", "long-line@identity", EPtyEnd::Updated, nullptr, true},
    // The value is kUnplugAfterFrames.
    {"UnpluggedMidTransfer", &kUsbMode, "--unplug-after", "40", EPtyEnd::UsbSilentAtUnplug, nullptr,
     true},
};

void PrintTo(const SPtyCell& cell, std::ostream* out)
{
    *out << cell.name;
}

QString ExpectedStatus(const SPtyCell& cell, const SImageFacts& facts)
{
    switch (cell.end) {
    case EPtyEnd::Updated:
        return QString::asprintf("Logger firmware updated to version %.2f",
                                 double(cell.mode->carriedVersion));
    case EPtyEnd::UsbSilentAtUnplug: {
        const int sent = facts.frameOffsets.at(kUnplugAfterFrames);
        return QString::asprintf("Firmware update failed %d %d %d.\r\nLogger is not responding.",
                                 sent, kUnplugAfterFrames, sent);
    }
    case EPtyEnd::Fails:
        break;
    }
    return QString::fromLatin1(cell.text);
}

class FaultsOnPty : public testing::TestWithParam<SPtyCell> {};

TEST_P(FaultsOnPty, EndsWithTheStagesOwnWordsAndTheWindowUsable)
{
    const SPtyCell& cell = GetParam();
    const SImageFacts facts = ImageFactsOf(*cell.mode);
    CLoggerSimProcess sim;
    const QString model = cell.mode->bUseUSBPort ? QStringLiteral("VK3400") : QStringLiteral("VK3100");
    QString error;
    ASSERT_TRUE(sim.Start({"--model", model, "--port", QString::number(kSimComNumber),
                           cell.option, cell.value, "--quiet"}, error))
        << qPrintable(error);

    CRecordingSurface surface(SystemClock());
    surface.portInEdit = kSimComNumber;
    SAppSettings settings;
    settings.m_bUseUSBPort = cell.mode->bUseUSBPort;
    CEnumSerialPorts ports;
    CUpdateEngine engine(surface, SystemClock(), settings, PosixSerialDeviceFactory(), ports);
    ASSERT_TRUE(engine.AllocateImageBuffer());

    const uint32_t allowedMs = (cell.transferStarts ? kPressToArmedMs + TransferWorstMs(facts.Frames())
                                                    : kPressToVersionMs) +
                               kBusyMachineSlackMs;
    const uint32_t pressedAt = SystemClock().GetTickCount();
    RunDownloadInRealTime(engine, static_cast<int>(allowedMs));
    const uint32_t tookMs = SystemClock().GetTickCount() - pressedAt;

    const bool updated = cell.end == EPtyEnd::Updated;
    EXPECT_EQ(surface.statusText.toStdString(), ExpectedStatus(cell, facts).toStdString());
    EXPECT_EQ(surface.statusBack, updated ? kLightGreen : kLightRed);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
    EXPECT_EQ(engine.Snapshot().transferState, kTransferIdle);
    EXPECT_EQ(surface.progress, 0);

    EXPECT_LE(tookMs, allowedMs);

    ASSERT_TRUE(sim.Stop()) << "the simulator crashed or failed";
    const QByteArray report = sim.ReadReportText();
    EXPECT_TRUE(report.contains(updated ? "image_complete=yes\n" : "image_complete=no\n")) << report.constData();
    EXPECT_TRUE(report.contains("frames_mismatched=0\n")) << report.constData();
}

INSTANTIATE_TEST_SUITE_P(OneOfEachKind, FaultsOnPty, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<SPtyCell>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
