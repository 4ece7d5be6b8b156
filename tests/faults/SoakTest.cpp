// Ten complete USB downloads in a row against one simulator, without restarting the updater:
// every one succeeds, and the process does not grow from one to the next.

#include "LoggerSimProcess.h"
#include "RealTimeDownload.h"

#include "settings/AppSettings.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "update/DialogSurface.h"
#include "update/UpdateEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDownloads = 10;
constexpr int kSimComNumber = 200;
// The logger starts its new firmware a moment after the last frame; a user presses Download
// again no sooner than this.
constexpr uint32_t kBetweenDownloadsMs = 1000;
// A transfer still running after this long hangs; it is stopped between two frames.
constexpr int kDownloadLimitMs = 60000;
// The largest growth of the resident set allowed from the 2nd to the 10th download. The 1st
// download settles what stays for the run (the image buffer's pages, Qt's and the C library's
// caches, the allocator's arenas); after that a download allocates and frees the same amounts.
// Page-level jitter of the allocator stays well below this, while leaking one converted image
// per download (57 KB, 8 times) would go past it.
constexpr long kGrowthMarginBytes = 256 * 1024;

// A window that keeps only what it shows, so the test itself does not grow with every call,
// and answers Yes to the reload question that the downloads after the first one meet.
class CStateSurface final : public IDialogSurface {
public:
    QString statusText;
    EStatusKind statusKind = EStatusKind::Working;
    bool downloadEnabled = true;
    bool detectEnabled = true;
    int progress = 0;
    int informations = 0;

    void SetStatusText(const QString& text) override { statusText = text; }
    void SetStatusKind(EStatusKind kind) override { statusKind = kind; }
    void SetModelText(const QString&) override {}
    void EnableDownload(bool enable) override { downloadEnabled = enable; }
    void EnableDetect(bool enable) override { detectEnabled = enable; }
    void SetProgress(int percent) override { progress = percent; }
    void RepaintProgress() override {}
    bool PullPortNumber(int& port) override
    {
        port = kSimComNumber;
        return true;
    }
    void PushFields(int, const QString&) override {}
    bool AskYesNo(const QString&, const QString&) override { return true; }
    void ShowInformation(const QString&) override { ++informations; }
};

// Resident set of this process, from the kernel's page counts.
long ResidentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return -1;
    long sizePages = 0;
    long residentPages = -1;
    const int read = std::fscanf(statm, "%ld %ld", &sizePages, &residentPages);
    std::fclose(statm);
    return read == 2 ? residentPages * sysconf(_SC_PAGESIZE) : -1;
}

TEST(Soak, TenUsbDownloadsInARowAllSucceedAndMemoryDoesNotGrow)
{
    CLoggerSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({"--model", "PM7710Q", "--port", QString::number(kSimComNumber), "--quiet"},
                          error))
        << qPrintable(error);

    CStateSurface surface;
    SAppSettings settings;
    settings.m_bUseUSBPort = 1;
    CEnumSerialPorts ports;
    CUpdateEngine engine(surface, SystemClock(), settings, PosixSerialDeviceFactory(), ports);
    ASSERT_TRUE(engine.AllocateImageBuffer());

    std::vector<long> residentAfter;
    for (int download = 1; download <= kDownloads; ++download) {
        SystemClock().Sleep(kBetweenDownloadsMs);
        EXPECT_TRUE(RunDownloadInRealTime(engine, kDownloadLimitMs)) << "download " << download;
        ASSERT_EQ(surface.statusText, QStringLiteral("Logger firmware updated to version 1.03"))
            << "download " << download << ": " << qPrintable(surface.statusText);
        ASSERT_EQ(surface.informations, download);
        ASSERT_FALSE(engine.Snapshot().portObject);
        ASSERT_TRUE(surface.downloadEnabled && surface.detectEnabled);
        residentAfter.push_back(ResidentBytes());
        std::printf("download %d: resident %ld KiB\n", download, residentAfter.back() / 1024);
    }

    ASSERT_TRUE(sim.Stop()) << "the simulator crashed or failed";
    const QByteArray report = sim.ReadReportText();
    EXPECT_TRUE(report.contains("image_complete=yes\n")) << report.constData();
    EXPECT_TRUE(report.contains("frames_mismatched=0\n")) << report.constData();

#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory back in its quarantine, so the resident set
    // grows with every allocation whether or not anything leaks; its own leak check covers that.
    GTEST_SKIP() << "resident set not compared under the address sanitizer";
#else
    ASSERT_GT(residentAfter.at(1), 0);
    EXPECT_LE(residentAfter.at(kDownloads - 1), residentAfter.at(1) + kGrowthMarginBytes);
#endif
}

} // namespace
