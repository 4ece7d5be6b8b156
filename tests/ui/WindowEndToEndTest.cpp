// The whole window in real time against the logger simulator on a real pseudo-terminal: a
// click on Download carries an outdated logger to the carried firmware, as a user would see it.

#include "LoggerSimProcess.h"
#include "EventWait.h"
#include "ModalAnswerer.h"
#include "RealWindow.h"
#include "app/host/EngineHost.h"

#include "settings/AppSettings.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "ui/ColorStatic.h"
#include "ui/dialog/TarnwickDlg.h"
#include "ui_TarnwickDlg.h"
#include "update/UpdateEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kDownloadDeadlineMs = 60000;
constexpr int kFirmwareRestartMs = 500;

TEST(WindowEndToEnd, DownloadClickUpdatesASimulatedLogger)
{
    // The simulator registers its port under the same per-user folder the window looks in.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));

    CLoggerSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--model"), QStringLiteral("VK3550"), QStringLiteral("--firmware"),
                           QStringLiteral("1.10"), QStringLiteral("--port"), QStringLiteral("210"),
                           QStringLiteral("--quiet")},
                          home.path(), home.path(), error))
        << qPrintable(error);
    ASSERT_EQ(sim.ComNumber(), 210);

    CModalAnswerer boxes;
    SRealWindow window;
    CTarnwickDlg& dialog = window.dialog;
    bool savedOnExit = false;
    dialog.m_saveSettings = [&savedOnExit](SAppSettings&) { savedOnExit = true; };
    dialog.show();
    Ui::TarnwickDlg& form = dialog.Form();

    QTest::mouseClick(form.buttonDownload, Qt::LeftButton);
    ASSERT_TRUE(Settle(dialog));
    ASSERT_EQ(dialog.Engine().Snapshot().transferState, kTransferArmed) << qPrintable(dialog.Status().text());
    EXPECT_FALSE(form.buttonDownload->isEnabled());

    const QString done = QStringLiteral("Logger firmware updated to version 1.21");
    // Idle once the transfer's last step, its message box included, is over.
    ASSERT_TRUE(RunUntil([&] { return !dialog.Engine().Busy(); }, kDownloadDeadlineMs))
        << qPrintable(dialog.Status().text());
    ASSERT_TRUE(Settle(dialog));
    EXPECT_EQ(dialog.Status().text(), done);
    EXPECT_TRUE(form.buttonDownload->isEnabled());
    EXPECT_TRUE(form.buttonDetect->isEnabled());
    EXPECT_EQ(dialog.Status().BackColour(), 0xB4FFB4u);
    EXPECT_EQ(dialog.Model().text(), QStringLiteral("VK3550"));
    EXPECT_EQ(form.usbPort->text(), QStringLiteral("210"));
    EXPECT_EQ(boxes.Texts(), QStringList{done});

    // The logger restarts into its new firmware, and a Detect sees it there.
    QTest::qWait(kFirmwareRestartMs);
    QTest::mouseClick(form.buttonDetect, Qt::LeftButton);
    ASSERT_TRUE(Settle(dialog));
    EXPECT_EQ(dialog.Status().text(),
              QStringLiteral("Current firmware 1.21 detected.\nUpgrade not required."));

    QTest::mouseClick(form.buttonExit, Qt::LeftButton);
    ASSERT_TRUE(Settle(dialog));
    EXPECT_TRUE(savedOnExit);

    ASSERT_TRUE(sim.Stop());
    const QByteArray text = sim.ReadReportText();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("image_complete=yes\n")) << text.constData();
    EXPECT_TRUE(text.contains("frames_mismatched=0\n")) << text.constData();
    EXPECT_TRUE(text.contains("firmware=1.21\n")) << text.constData();
}

} // namespace
