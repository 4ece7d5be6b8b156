/*
 * Builds one main window per test, lazily, on the first Dialog() call, over the fixture's virtual
 * clock, scripted line, own port directory and settings. It replaces the window's settings save,
 * online-results read and image-buffer allocation with hooks that record saves in `saved`, return
 * `online` and honour `refuseBuffer`. Start shows the window, Click and Settle drive it, and
 * ArmTransfer chains them into a Download that stops at the armed transfer.
 */
#include "DialogFixture.h"

#include "ui/ColorStatic.h"
#include "ui_TarnwickDlg.h"
#include "app/host/EngineHost.h"

#include <QFile>
#include <QTest>

#include <cstring>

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
        // The factory is made once and captured by value, so every engine the window asks for is
        // built over the same clock, line, settings and ports.
        const EngineFactory windowEngine = WindowEngineFactory(clock, settings, line.Factory(), ports);
        m_dialog = std::make_unique<CTarnwickDlg>(
            settings, [this, windowEngine](IDialogSurface& surface) {
                std::unique_ptr<IEngineCommands> engine = windowEngine(surface);
                // The loader ignores its two int arguments and copies the whole of `image` into
                // the buffer, returning its length. `shown` is a copy taken when the engine is
                // made, so a later change to `image` does not reach that engine.
                if (!image.isEmpty())
                    static_cast<CEngineHost&>(*engine).SetImageLoader(
                        [shown = image](int, int, uint8_t* buffer) {
                            std::memcpy(buffer, shown.constData(), static_cast<size_t>(shown.size()));
                            return static_cast<int>(shown.size());
                        });
                return engine;
            });
        CTarnwickDlg& dialog = *m_dialog;
        dialog.m_saveSettings = [this](SAppSettings& s) { saved.push_back(s); };
        dialog.m_readOnlineResults = [this] { return online; };
        // The window's own allocator is captured before it is replaced. While `refuseBuffer` is
        // set, the && stops before it, so the real allocation is never tried.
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

// Each frame is a two-byte big-endian length (0, 30) followed by 30 bytes equal to the frame
// index. Two frames give 2 × 32 = 64 bytes.
QByteArray DialogTest::ShortImage(int frames)
{
    constexpr int kBodyBytes = 30;
    QByteArray chain;
    for (int frame = 0; frame < frames; ++frame) {
        chain += char(0);
        chain += char(kBodyBytes);
        chain += QByteArray(kBodyBytes, char(frame));
    }
    return chain;
}

void DialogTest::PlugUsbLogger(int comNumber, const QByteArray& description)
{
    const QString entry = m_portDir.filePath(QStringLiteral("COM%1").arg(comNumber));
    // The port entry is a link to /dev/null so it can be opened. Its description goes, with a line
    // end, into a ".name" file beside it in the directory `ports` was built over.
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
    // This calls the free ::Settle from EventWait.h, not this member. The ASSERT fails the test
    // when the engine does not settle within the command limit.
    ASSERT_TRUE(::Settle(Dialog())) << "the engine did not finish its command";
}

void DialogTest::ArmTransfer()
{
    PlugUsbLogger(200, "VK3400 USB UART");
    // A firmware reply below the carried version is what leads Download to arm a transfer, which
    // the final ASSERT checks.
    logger.firmwareReply = "F,4.00";
    CTarnwickDlg& dialog = Start();
    Click(dialog.Form().buttonDownload);
    ASSERT_EQ(dialog.Engine().Snapshot().transferState, kTransferArmed) << qPrintable(dialog.Status().text());
}
