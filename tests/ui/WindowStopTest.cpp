// The whole window in real time against the logger simulator program: Return, Esc, Exit and
// Close pressed in each phase of a command. Return never ends the window while the command runs;
// the other three ask first, and the simulator's report shows the logger left as the answer and
// the question said.

#include "EventWait.h"
#include "LoggerSimProcess.h"
#include "ModalAnswerer.h"
#include "RealWindow.h"
#include "StopQuestions.h"

#include "ui/ColorStatic.h"
#include "ui/dialog/TarnwickDlg.h"
#include "ui_TarnwickDlg.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr int kDownloadDeadlineMs = 60000;
// Into the 7 s pause after the image load, far enough to be sure of it and far from its end.
constexpr int kIntoThePauseMs = 1000;
// The simulated logger restarts into its new firmware this long after the last frame at most.
constexpr int kFirmwareRestartMs = 500;
const char* const kOldFirmware = "1.10";
const char* const kNewFirmware = "1.21";

enum class EPhase {
    Detection, // Detect, talking to the logger
    Pause,     // Download, in the 7 s pause after the image load
    Transfer,  // Download, frames going out
};

enum class EAction { ReturnKey, EscKey, ExitButton, CloseBox };

struct SStopCase {
    const char* name;
    EPhase phase;
    EAction action;
    QMessageBox::StandardButton answer; // to the question, when one comes
};

void PrintTo(const SStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowStopTest : public testing::TestWithParam<SStopCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The simulator registers its port under the same per-user folder the window looks in;
        // the window's service record goes there too.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path()));
        QString error;
        ASSERT_TRUE(m_sim.Start({"--model", "VK3550", "--firmware", kOldFirmware, "--port", "212", "--quiet"},
                                m_home.path(), m_home.path(), error))
            << qPrintable(error);
    }

    // Starts the command of `phase` and waits until it is there.
    bool Reach(CTarnwickDlg& dialog, EPhase phase)
    {
        Ui::TarnwickDlg& form = dialog.Form();
        switch (phase) {
        case EPhase::Detection:
            QTest::mouseClick(form.buttonDetect, Qt::LeftButton);
            return RunUntil([&] {
                return dialog.Status().text() == QStringLiteral("Communicating with the logger");
            });
        case EPhase::Pause:
            QTest::mouseClick(form.buttonDownload, Qt::LeftButton);
            if (!RunUntil([&] {
                    return dialog.Status().text() == QStringLiteral("Device detected successfully");
                }))
                return false;
            QTest::qWait(kIntoThePauseMs);
            return dialog.Engine().Snapshot().commandRunning && !dialog.Engine().Snapshot().loggerChanged;
        case EPhase::Transfer:
            QTest::mouseClick(form.buttonDownload, Qt::LeftButton);
            return RunUntil(
                [&] {
                    const SEngineSnapshot engine = dialog.Engine().Snapshot();
                    return engine.transferState == kTransferArmed && engine.bytesSent > 0;
                },
                kDownloadDeadlineMs);
        }
        return false;
    }

    static void Act(CTarnwickDlg& dialog, EAction action)
    {
        switch (action) {
        case EAction::ReturnKey:
            // A command keeps the keyboard on Exit, the default button: its other buttons are
            // disabled.
            dialog.Form().buttonExit->setFocus();
            QTest::keyClick(dialog.Form().buttonExit, Qt::Key_Return);
            break;
        case EAction::EscKey:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case EAction::ExitButton:
            QTest::mouseClick(dialog.Form().buttonExit, Qt::LeftButton);
            break;
        case EAction::CloseBox:
            dialog.close();
            break;
        }
    }

    QTemporaryDir m_home;
    CLoggerSimProcess m_sim;
};

TEST_P(WindowStopTest, WindowStaysOrAsksAndTheReportShowsTheLoggerAsTold)
{
    const SStopCase& c = GetParam();
    CModalAnswerer boxes;
    SRealWindow window;
    CTarnwickDlg& dialog = window.dialog;
    dialog.show();
    ASSERT_TRUE(Reach(dialog, c.phase)) << qPrintable(dialog.Status().text());
    const bool asks = c.action != EAction::ReturnKey;
    if (asks)
        boxes.Answer(c.answer);

    Act(dialog, c.action);
    ASSERT_TRUE(RunUntil([&] { return !dialog.Engine().Busy(); }, kDownloadDeadlineMs))
        << qPrintable(dialog.Status().text());
    ASSERT_TRUE(Settle(dialog));

    const bool stopped = asks && c.answer == QMessageBox::Yes;
    const bool download = c.phase != EPhase::Detection;
    const bool updated = download && !stopped;
    const QString success = QStringLiteral("Logger firmware updated to version %1").arg(QLatin1String(kNewFirmware));
    QStringList texts;
    if (asks)
        texts << (c.phase == EPhase::Transfer ? kTransferWarning : kStopBeforeSwitchQuestion);
    if (updated)
        texts << success;
    EXPECT_EQ(boxes.Texts(), texts);
    if (asks && !boxes.seen.empty()) {
        EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::No);
    }
    EXPECT_EQ(dialog.isVisible(), !stopped);

    if (!stopped) {
        // What the command said at its end is still there, and now Exit ends the window at once.
        EXPECT_EQ(dialog.Status().text(),
                  updated ? success : QStringLiteral("Outdated firmware %1 detected.\nClick \"Download\" "
                                                     "button to upgrade to %2.")
                                          .arg(QLatin1String(kOldFirmware), QLatin1String(kNewFirmware)));
        QTest::qWait(kFirmwareRestartMs);
        QTest::mouseClick(dialog.Form().buttonExit, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(boxes.seen.size(), static_cast<size_t>(texts.size()));
    }

    ASSERT_TRUE(m_sim.Stop());
    const QMap<QByteArray, QByteArray> report = m_sim.ReadReport();
    ASSERT_FALSE(report.isEmpty());
    const int framesReceived = report.value("frames_received").toInt();
    if (updated) {
        EXPECT_EQ(report.value("image_complete"), "yes");
        EXPECT_EQ(report.value("mode"), "application");
        EXPECT_EQ(report.value("firmware"), kNewFirmware);
    } else if (stopped && c.phase == EPhase::Transfer) {
        // As the warning said: in the bootloader with a partial image.
        EXPECT_EQ(report.value("image_complete"), "no");
        EXPECT_EQ(report.value("mode"), "bootloader");
        EXPECT_GT(framesReceived, 0);
        EXPECT_EQ(report.value("frames_mismatched"), "0");
    } else {
        // As the question said, or as a Detect leaves it: as it was.
        EXPECT_EQ(framesReceived, 0);
        EXPECT_EQ(report.value("mode"), "application");
        EXPECT_EQ(report.value("firmware"), kOldFirmware);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, WindowStopTest,
    testing::Values(SStopCase{"DetectionReturn", EPhase::Detection, EAction::ReturnKey, QMessageBox::NoButton},
                    SStopCase{"DetectionEscNo", EPhase::Detection, EAction::EscKey, QMessageBox::No},
                    SStopCase{"DetectionExitYes", EPhase::Detection, EAction::ExitButton, QMessageBox::Yes},
                    SStopCase{"DetectionCloseYes", EPhase::Detection, EAction::CloseBox, QMessageBox::Yes},
                    SStopCase{"PauseReturn", EPhase::Pause, EAction::ReturnKey, QMessageBox::NoButton},
                    SStopCase{"PauseEscYes", EPhase::Pause, EAction::EscKey, QMessageBox::Yes},
                    SStopCase{"PauseExitNo", EPhase::Pause, EAction::ExitButton, QMessageBox::No},
                    SStopCase{"PauseCloseYes", EPhase::Pause, EAction::CloseBox, QMessageBox::Yes},
                    SStopCase{"TransferReturn", EPhase::Transfer, EAction::ReturnKey, QMessageBox::NoButton},
                    SStopCase{"TransferEscYes", EPhase::Transfer, EAction::EscKey, QMessageBox::Yes},
                    SStopCase{"TransferExitNo", EPhase::Transfer, EAction::ExitButton, QMessageBox::No},
                    SStopCase{"TransferCloseYes", EPhase::Transfer, EAction::CloseBox, QMessageBox::Yes}),
    [](const testing::TestParamInfo<SStopCase>& info) { return std::string(info.param.name); });

} // namespace
