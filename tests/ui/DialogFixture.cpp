#include "DialogFixture.h"

#include "ui/ColorStatic.h"
#include "ui_TarnwickDlg.h"
#include "app/host/EngineHost.h"

#include <QFile>
#include <QTest>

DialogTest::DialogTest()
{
    // A VK3400 with the carried firmware unless a test says otherwise.
    logger.identity = "LOGGER VK3400";
    logger.firmwareReply = "F,4.03";
}

DialogTest::~DialogTest()
{
    // Cleared before the answerer goes, so a box opened while closing is still answered.
    m_dialog.reset();
}

CTarnwickDlg& DialogTest::Dialog()
{
    if (!m_dialog) {
        m_dialog = std::make_unique<CTarnwickDlg>(
            settings, WindowEngineFactory(clock, settings, line.Factory(), ports));
        CTarnwickDlg& dialog = *m_dialog;
        dialog.m_saveSettings = [this](SAppSettings& s) { saved.push_back(s); };
        dialog.m_readOnlineResults = [this] { return online; };
        dialog.m_allocateImageBuffer = [this, allocate = dialog.m_allocateImageBuffer] {
            return !refuseBuffer && allocate();
        };
    }
    return *m_dialog;
}

CTarnwickDlg& DialogTest::Start()
{
    CTarnwickDlg& dialog = Dialog();
    dialog.show();
    return dialog;
}

void DialogTest::PlugUsbLogger(int comNumber, const QByteArray& description)
{
    const QString entry = m_portDir.filePath(QStringLiteral("COM%1").arg(comNumber));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), entry));
    QFile name(entry + QStringLiteral(".name"));
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write(description + "\n");
    settings.m_bUseUSBPort = 1;
}

void DialogTest::Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    Settle();
}

void DialogTest::Settle()
{
    ASSERT_TRUE(::Settle(Dialog())) << "the engine did not finish its command";
}

void DialogTest::ArmTransfer()
{
    PlugUsbLogger(200, "VK3400 USB UART");
    logger.firmwareReply = "F,4.00";
    CTarnwickDlg& dialog = Start();
    Click(dialog.Form().buttonDownload);
    ASSERT_EQ(dialog.Engine().Snapshot().transferState, kTransferArmed) << qPrintable(dialog.Status().text());
}
