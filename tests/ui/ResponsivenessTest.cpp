// The window answers at every moment: while the real dialog runs Detect and a whole Download
// against the logger simulator on a real pseudo-terminal, a 20 ms timer on the GUI thread
// records the longest gap between two of its ticks, the way a desktop pings a window to see
// whether it still answers.

#include "EventWait.h"
#include "LoggerSimProcess.h"
#include "ModalAnswerer.h"
#include "RealWindow.h"

#include "app/host/EngineHost.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "settings/AppSettings.h"
#include "ui/ColorStatic.h"
#include "ui/dialog/TarnwickDlg.h"
#include "ui_TarnwickDlg.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kPingMs = 20;
// What a loaded two-core machine still keeps to; an idle one answers within a few ms.
constexpr qint64 kLongestGapBoundMs = 500;
constexpr int kDownloadDeadlineMs = 60000;

// The longest time between two ticks of a timer on the GUI thread.
class CGapMeter {
public:
    CGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kPingMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, m_sinceLast.restart());
        });
    }
    void Start()
    {
        m_longestMs = 0;
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 LongestGapMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestMs = 0;
};

TEST(WindowResponsiveness, AnswersWithinBoundDuringDetectAndDownload)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    CLoggerSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({"--model", "VK3550", "--firmware", "1.10", "--port", "211", "--pace",
                           "921600", "--quiet"},
                          home.path(), home.path(), error))
        << qPrintable(error);

    CModalAnswerer boxes;
    SRealWindow window;
    CTarnwickDlg& dialog = window.dialog;
    dialog.show();
    Ui::TarnwickDlg& form = dialog.Form();
    CGapMeter meter;

    meter.Start();
    QTest::mouseClick(form.buttonDetect, Qt::LeftButton);
    ASSERT_TRUE(Settle(dialog));
    const qint64 detectGapMs = meter.LongestGapMs();
    EXPECT_TRUE(dialog.Status().text().startsWith(QStringLiteral("Outdated firmware 1.10")))
        << qPrintable(dialog.Status().text());

    meter.Start();
    QTest::mouseClick(form.buttonDownload, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return !dialog.Engine().Busy(); }, kDownloadDeadlineMs))
        << qPrintable(dialog.Status().text());
    ASSERT_TRUE(Settle(dialog));
    const qint64 downloadGapMs = meter.LongestGapMs();
    EXPECT_EQ(dialog.Status().text(), QStringLiteral("Logger firmware updated to version 1.21"));

    std::printf("longest GUI-thread gap: Detect %lld ms, Download %lld ms (ping every %d ms)\n",
                static_cast<long long>(detectGapMs), static_cast<long long>(downloadGapMs), kPingMs);
    EXPECT_LT(detectGapMs, kLongestGapBoundMs);
    EXPECT_LT(downloadGapMs, kLongestGapBoundMs);

    QTest::mouseClick(form.buttonExit, Qt::LeftButton);
    ASSERT_TRUE(Settle(dialog));
    ASSERT_TRUE(sim.Stop());
    EXPECT_TRUE(sim.ReadReportText().contains("image_complete=yes\n"));
}

} // namespace
