// Pictures of the window at the moments a user sees most, written to the build folder
// (screenshots/*.png) so that anyone can look at the layout. Each picture is also checked for
// being a real rendering of the whole window.

#include "DialogFixture.h"

#include "ui_TarnwickDlg.h"
#include "update/UpdateEngine.h"
#include "ui/webcheck/DlgWebCheck.h"

#include <QDir>
#include <QImage>
#include <QProgressBar>

namespace {

constexpr int kTransferPicturePercent = 40;

void SavePicture(QWidget& window, const char* name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QImage picture = window.grab().toImage();
    ASSERT_EQ(picture.size(), window.size());
    const QString path = QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(QLatin1String(name));
    ASSERT_TRUE(picture.save(path)) << qPrintable(path);
}

TEST_F(DialogTest, PicturesAtStartAfterDetectAndDuringATransfer)
{
    PlugUsbLogger(200, "VK3400 USB UART");
    logger.firmwareReply = "F,4.00";
    online.m_fUpdaterVersion = 1.30f;
    online.m_fFirmwareVersion[1] = 4.05f;
    CTarnwickDlg& dialog = Start();
    ASSERT_NO_FATAL_FAILURE(SavePicture(dialog, "start.png"));

    dialog.ShowOnlineResults();
    ASSERT_NO_FATAL_FAILURE(SavePicture(dialog, "online-results.png"));

    Click(dialog.Form().buttonDetect);
    ASSERT_NO_FATAL_FAILURE(SavePicture(dialog, "after-detect.png"));

    Click(dialog.Form().buttonDownload);
    ASSERT_EQ(dialog.Engine().Snapshot().transferState, kTransferArmed);
    RunUntil([&] { return dialog.Form().progress->value() >= kTransferPicturePercent; });
    ASSERT_GE(dialog.Form().progress->value(), kTransferPicturePercent);
    ASSERT_NO_FATAL_FAILURE(SavePicture(dialog, "during-transfer.png"));

    boxes.onBox = [](QMessageBox& box) { SavePicture(box, "exit-warning.png"); };
    boxes.Answer(QMessageBox::No);
    dialog.close();
    EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST(WebCheckDialogPicture, NewUpdaterDialog)
{
    CDlgWebCheck dialog;
    dialog.m_strLinkUrl = QStringLiteral(" ");
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(SavePicture(dialog, "new-updater.png"));
}

} // namespace
