// A transfer broken off by a pulled cable leaves the logger in its bootloader with part of an
// image. Plugged in again, the next Download must find it there and put the whole image in.

#include "InProcessDownload.h"

#include <gtest/gtest.h>

namespace {

// The user notices, plugs the cable back in and presses Download again.
constexpr uint32_t kReplugMs = 5000;

TEST(Recovery, DownloadBrokenOffByAPulledCableIsFinishedByTheNextOne)
{
    for (const SUpdateMode* mode : {&kUsbMode, &kRs232Mode}) {
        SCOPED_TRACE(mode->name);
        CInProcessDownload download(*mode, SStageFault{});
        const int middleFrame = ImageFactsOf(*mode).Frames() / 2;
        download.beforeTick = [&download, middleFrame](int tick) {
            if (tick == middleFrame)
                download.line.vanished = true;
        };
        const SDownloadEnd broken = download.Run();
        ASSERT_EQ(broken.back, kLightRed) << qPrintable(broken.status);
        ASSERT_FALSE(broken.logger.imageComplete);
        ASSERT_TRUE(broken.logger.inBootloader);

        download.beforeTick = nullptr;
        download.line.vanished = false;
        download.clock.Advance(kReplugMs);
        const SDownloadEnd finished = download.Run();
        EXPECT_EQ(finished.status, QString::asprintf("Logger firmware updated to version %.2f",
                                                     double(mode->carriedVersion)));
        EXPECT_TRUE(finished.logger.imageComplete);
        EXPECT_EQ(finished.logger.framesMismatched, 0);
        EXPECT_TRUE(finished.portObjectGone);
        EXPECT_TRUE(finished.buttonsEnabled);
        // It went in through the bootloader it was left in: no version question, a handshake.
        EXPECT_TRUE(download.surface.questions.isEmpty());
        EXPECT_TRUE(download.line.FirstEventAt(QStringLiteral("handshake")).has_value());
    }
}

} // namespace
