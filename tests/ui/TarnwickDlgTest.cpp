// The main window as a user meets it: start-up, the mode and port fields, Exit, Esc, Close and
// Return in each phase of a command, and a Detect through the button, all on the virtual clock
// against the scripted logger.

#include "DialogFixture.h"
#include "StopQuestions.h"

#include "ui/ColorListCtrl.h"
#include "ui/ColorStatic.h"
#include "ui/HyperLink.h"
#include "ui_TarnwickDlg.h"
#include "app/host/EngineHost.h"
#include "webcheck/WebConfig.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The status text expected before any command has run; it is compared whole, so any change to the
// window's wording must be made here as well.
const QString kStartStatus = QStringLiteral(
    "Check Orvane Raduvavivov website for current version: www.orvane-raduvavivov.example");

// Start-up alone, with no click: every panel text and colour, the updater version, the link, the
// single placeholder row, the three running timers and the image buffer, and that no message box
// came up.
TEST_F(DialogTest, StartsWithItsTextsColoursAndTimers)
{
    CTarnwickDlg& dialog = Start();
    Ui::TarnwickDlg& form = dialog.Form();

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orvane Tarnwick"));
    EXPECT_EQ(dialog.Status().text(), kStartStatus);
    // Colours are compared as the plain integers the panels report, not by name.
    EXPECT_EQ(dialog.Status().BackColour(), 0xFFFFFFu);
    EXPECT_EQ(dialog.Status().TextColour(), 0x000000u);
    EXPECT_EQ(dialog.Model().text(), QStringLiteral("- - -"));
    EXPECT_EQ(dialog.Model().TextColour(), 0x7F0000u);
    EXPECT_EQ(dialog.Model().BackColour(), 0xFFFFFFu);
    EXPECT_EQ(form.highlightNote->TextColour(), 0xC526E6u);
    EXPECT_FALSE(form.highlightNote->isVisible());
    EXPECT_FALSE(form.newVersion->isVisible());
    EXPECT_EQ(form.updaterVersion->text(), QStringLiteral("1.25"));
    // Only the start of this title is fixed; whatever follows it is not checked.
    EXPECT_TRUE(form.versionsTitle->text().startsWith(QStringLiteral("Updater firmware versions:")));
    EXPECT_EQ(dialog.Link().text(), QStringLiteral("www.orvane-raduvavivov.example"));
    EXPECT_EQ(dialog.Link().LinkAddress(), QLatin1String(kDownloadPageUrl));

    // Before any online answer the list holds exactly one row, with the placeholder pair in
    // columns 0 and 1.
    CColorListCtrl& list = dialog.VersionList();
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.CellText(0, 0), QStringLiteral("Checking online..."));
    EXPECT_EQ(list.CellText(0, 1), QStringLiteral("Please wait."));

    // All three timers run after a normal start; RefusedBufferLeavesDownloadOffAndNothingRunning
    // expects each of them stopped instead.
    for (int timer : {kTransferTimer, kOnlineResultsTimer, kBlinkTimer})
        EXPECT_TRUE(dialog.TimerActive(timer)) << "timer " << timer;
    EXPECT_TRUE(form.buttonDownload->isEnabled());
    EXPECT_TRUE(form.buttonDetect->isEnabled());
    // The image buffer exists while the window is open; the exit tests expect it gone once the
    // window has ended.
    EXPECT_TRUE(dialog.Engine().Snapshot().imageBuffer);
    EXPECT_TRUE(boxes.seen.empty());
}

// The saved mode flag as the settings store it (0 or 1), and which radio button should then come
// out checked.
struct SModeCase {
    int bUseUSBPort;
    bool rs232Checked;
};

// Lets googletest name each case USB or RS232 in its output instead of printing the struct's raw
// bytes.
void PrintTo(const SModeCase& c, std::ostream* out)
{
    *out << (c.bUseUSBPort ? "USB" : "RS232");
}

class StartModeTest : public DialogTest, public ::testing::WithParamInterface<SModeCase> {};

TEST_P(StartModeTest, ShowsThePortFieldOfTheSavedMode)
{
    // The port number 4 is saved in both cases, so the RS232 field must show it even when USB mode
    // hides that field.
    settings.m_bUseUSBPort = GetParam().bUseUSBPort;
    settings.m_nPortNum = 4;
    Ui::TarnwickDlg& form = Start().Form();
    const bool rs232 = GetParam().rs232Checked;
    EXPECT_EQ(form.radioRs232->isChecked(), rs232);
    EXPECT_EQ(form.radioUsb->isChecked(), !rs232);
    EXPECT_EQ(form.editPort->isVisible(), rs232);
    EXPECT_EQ(form.spinPort->isVisible(), rs232);
    EXPECT_EQ(form.usbPort->isVisible(), !rs232);
    // No port has been found yet: the USB field is blank, not the template's placeholder.
    EXPECT_TRUE(form.usbPort->text().trimmed().isEmpty()) << qPrintable(form.usbPort->text());
    EXPECT_EQ(form.editPort->text(), QStringLiteral("4"));
}

// Flag 0 must give the RS232 radio and its port fields; flag 1 must give the USB radio and its
// port label.
INSTANTIATE_TEST_SUITE_P(Modes, StartModeTest,
                         ::testing::Values(SModeCase{0, true}, SModeCase{1, false}));

// Saved port numbers outside 1..255 must come up as 1, and numbers inside it must stay as they
// are: for example 256 shows 1, 255 shows 255, and 0 and -5 both show 1.
TEST_F(DialogTest, PortNumberOutsideItsRangeStartsAsOne)
{
    const struct {
        int saved;
        int shown;
    } cases[] = {{0, 1}, {300, 1}, {-5, 1}, {256, 1}, {1, 1}, {255, 255}, {17, 17}};
    for (const auto& c : cases) {
        SAppSettings s;
        s.m_nPortNum = c.saved;
        // Each case builds its own window on its own settings object, so one case's correction
        // cannot leak into the next.
        CTarnwickDlg dialog(s, WindowEngineFactory(clock, s, line.Factory(), ports));
        // The web check is turned off and OnInitDialog is called by hand; this window is never
        // shown.
        dialog.m_bWebCheck = 0;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.Form().editPort->text(), QString::number(c.shown)) << c.saved;
        // The correction must be written back into the settings object as well, not only into the
        // port field.
        EXPECT_EQ(s.m_nPortNum, c.shown) << c.saved;
    }
}

// When the image buffer is refused, start-up must show one plain box with only OK and then stop
// short: Detect stays usable, but Download, all three timers and the version list must stay off.
TEST_F(DialogTest, RefusedBufferLeavesDownloadOffAndNothingRunning)
{
    refuseBuffer = true;
    CTarnwickDlg& dialog = Start();

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Cannot initialize data buffer"));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(dialog.Form().buttonDownload->isEnabled());
    EXPECT_TRUE(dialog.Form().buttonDetect->isEnabled());
    for (int timer : {kTransferTimer, kOnlineResultsTimer, kBlinkTimer})
        EXPECT_FALSE(dialog.TimerActive(timer)) << "timer " << timer;
    EXPECT_EQ(dialog.VersionList().rowCount(), 0);
    EXPECT_TRUE(dialog.Form().newVersion->isVisible()); // its template state
}

// Clicking USB must change the settings at once, and Exit must save exactly once, leaving the
// untouched port number 5 as it was and ending the dialog as Accepted.
TEST_F(DialogTest, UsbChosenByClickIsSavedAtExit)
{
    settings.m_nPortNum = 5;
    CTarnwickDlg& dialog = Start();
    Click(dialog.Form().radioUsb);
    EXPECT_EQ(settings.m_bUseUSBPort, 1); // at once, not only at the end
    EXPECT_FALSE(dialog.Form().editPort->isVisible());
    EXPECT_TRUE(dialog.Form().usbPort->isVisible());

    Click(dialog.Form().buttonExit);

    // The saved list must hold exactly one entry, because a single exit saves the settings once.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].m_bUseUSBPort, 1);
    EXPECT_EQ(saved[0].m_nPortNum, 5);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Switching to RS232 must show the port field, and the number typed into it must be read only at
// Exit and saved as 42.
TEST_F(DialogTest, Rs232ChosenByClickSavesTheTypedPort)
{
    settings.m_bUseUSBPort = 1;
    settings.m_nPortNum = 5;
    CTarnwickDlg& dialog = Start();
    Click(dialog.Form().radioRs232);
    EXPECT_EQ(settings.m_bUseUSBPort, 0);
    EXPECT_TRUE(dialog.Form().editPort->isVisible());
    dialog.Form().editPort->setText(QStringLiteral("42"));

    Click(dialog.Form().buttonExit);

    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].m_bUseUSBPort, 0);
    EXPECT_EQ(saved[0].m_nPortNum, 42);
    EXPECT_FALSE(dialog.isVisible());
}

// While a transfer is armed, a click on RS232 must be undone: USB stays checked, the settings keep
// 1, and the RS232 port field stays hidden.
TEST_F(DialogTest, ModeStaysDuringATransferUntilTheImageIsIn)
{
    ASSERT_NO_FATAL_FAILURE(ArmTransfer());
    CTarnwickDlg& dialog = Dialog();
    Click(dialog.Form().radioRs232);
    EXPECT_TRUE(dialog.Form().radioUsb->isChecked());
    EXPECT_FALSE(dialog.Form().radioRs232->isChecked());
    EXPECT_EQ(settings.m_bUseUSBPort, 1);
    EXPECT_FALSE(dialog.Form().editPort->isVisible());

    // The status and the box are read only once the engine is no longer busy and Settle has run.
    ASSERT_TRUE(RunUntil([&] { return !dialog.Engine().Busy(); }));
    Settle();
    EXPECT_EQ(dialog.Status().text(), QStringLiteral("Logger firmware updated to version 4.03"));
    // The only box is the completion message, which shows that the refused mode click asked
    // nothing.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Logger firmware updated to version 4.03")});

    // Once it is over the mode can be changed again.
    Click(dialog.Form().radioRs232);
    EXPECT_EQ(settings.m_bUseUSBPort, 0);
    EXPECT_TRUE(dialog.Form().editPort->isVisible());
}

// Each bad port text (0, 300, or empty) must give exactly one box and leave the window fully
// alive, with nothing saved, the buffer kept and all timers running; after that, 9 must still let
// it end normally.
TEST_F(DialogTest, ExitRefusesABadPortAndStaysWhole)
{
    CTarnwickDlg& dialog = Start();
    for (const char* typed : {"0", "300", ""}) {
        // The list is cleared each time so that each typed value is judged by its own box count.
        boxes.seen.clear();
        dialog.Form().editPort->setText(QLatin1String(typed));
        Click(dialog.Form().buttonExit);

        EXPECT_EQ(boxes.seen.size(), 1u) << typed;
        EXPECT_TRUE(dialog.isVisible()) << typed;
        EXPECT_TRUE(saved.empty()) << typed;
        EXPECT_TRUE(dialog.Engine().Snapshot().imageBuffer) << typed;
        for (int timer : {kTransferTimer, kOnlineResultsTimer, kBlinkTimer})
            EXPECT_TRUE(dialog.TimerActive(timer)) << typed << " timer " << timer;
    }

    // The dialog still works: a good number lets it end normally.
    dialog.Form().editPort->setText(QStringLiteral("9"));
    Click(dialog.Form().buttonExit);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].m_nPortNum, 9);
    EXPECT_FALSE(dialog.isVisible());
    // After a successful exit the buffer must be freed and every timer stopped, which is the
    // opposite of each refused attempt above.
    EXPECT_FALSE(dialog.Engine().Snapshot().imageBuffer);
    for (int timer : {kTransferTimer, kOnlineResultsTimer, kBlinkTimer})
        EXPECT_FALSE(dialog.TimerActive(timer)) << "timer " << timer;
}

// Esc must act exactly like Exit: one save carrying the USB choice and port 3, a hidden window, a
// freed buffer and a stopped transfer timer.
TEST_F(DialogTest, EscTakesTheExitPath)
{
    settings.m_nPortNum = 3;
    CTarnwickDlg& dialog = Start();
    Click(dialog.Form().radioUsb);

    QTest::keyClick(&dialog, Qt::Key_Escape);

    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].m_bUseUSBPort, 1);
    EXPECT_EQ(saved[0].m_nPortNum, 3);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Engine().Snapshot().imageBuffer);
    EXPECT_FALSE(dialog.TimerActive(kTransferTimer));
}

// Closing an idle window must ask nothing, yet it must still save the settings once.
TEST_F(DialogTest, CloseWithoutTransferAsksNothing)
{
    CTarnwickDlg& dialog = Start();
    dialog.close();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
}

// One Detect outcome: a name for googletest, the identity and firmware reply the scripted logger
// gives, and the status text, background colour and model text the window should then show.
struct SDetectCase {
    const char* name;
    QByteArray identity;
    QByteArray firmwareReply;
    const char* status;
    COLORREF back;
    const char* model;
};

void PrintTo(const SDetectCase& c, std::ostream* out)
{
    *out << c.name;
}

class DetectClickTest : public DialogTest, public ::testing::WithParamInterface<SDetectCase> {};

// After Detect on plugged port 200, whatever the outcome, the port label must read 200, both
// buttons must be back on, the line must be closed and no port object may remain.
TEST_P(DetectClickTest, ShowsTheOutcomeInTheStatusPanel)
{
    const SDetectCase& c = GetParam();
    PlugUsbLogger(200, "VK3400 USB UART");
    logger.identity = c.identity;
    logger.firmwareReply = c.firmwareReply;
    CTarnwickDlg& dialog = Start();

    Click(dialog.Form().buttonDetect);

    EXPECT_EQ(dialog.Status().text(), QString::fromLatin1(c.status));
    EXPECT_EQ(dialog.Status().BackColour(), c.back);
    EXPECT_EQ(dialog.Status().TextColour(), 0x000000u);
    EXPECT_EQ(dialog.Model().text(), QString::fromLatin1(c.model));
    EXPECT_EQ(dialog.Form().usbPort->text(), QStringLiteral("200"));
    EXPECT_TRUE(dialog.Form().buttonDetect->isEnabled());
    EXPECT_TRUE(dialog.Form().buttonDownload->isEnabled());
    EXPECT_FALSE(line.open);
    EXPECT_FALSE(dialog.Engine().Snapshot().portObject);
}

// A reply of F,4.03 equals the current 4.03, which gives Current; F,4.00 gives Outdated, with the
// hint naming 4.03; an empty identity gives Silent, which keeps the placeholder model even though
// a firmware reply is scripted.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DetectClickTest,
    ::testing::Values(
        SDetectCase{"Current", "LOGGER VK3400", "F,4.03",
                    "Current firmware 4.03 detected.\nUpgrade not required.", 0xB4FFB4, "VK3400"},
        SDetectCase{"Outdated", "LOGGER VK3400", "F,4.00",
                    "Outdated firmware 4.00 detected.\nClick \"Download\" button to upgrade to 4.03.",
                    0xB4B4FF, "VK3400"},
        SDetectCase{"Silent", "", "F,4.03", "Logger did not respond. Make sure unit is plugged in",
                    0xB4B4FF, "- - -"}),
    [](const ::testing::TestParamInfo<SDetectCase>& info) { return std::string(info.param.name); });

// When the port is held by another process, the status must show a second line naming the device,
// its pid and the program, and the next Detect must replace that text completely.
TEST_F(DialogTest, PortThatWillNotOpenSaysWhyUnderTheStatusUntilTheNextCommand)
{
    PlugUsbLogger(200, "VK3400 USB UART");
    // Refusal details: device path, a holder search that found one, and process 812 as the holder.
    line.openResult = ESerialResult::Busy;
    line.openRefusal.device = QStringLiteral("/dev/ttyUSB0");
    line.openRefusal.holders.search = EHolderSearch::Found;
    line.openRefusal.holders.processes = {{812, QStringLiteral("minicom")}};
    logger.firmwareReply = "F,4.03";
    CTarnwickDlg& dialog = Start();

    Click(dialog.Form().buttonDetect);
    EXPECT_EQ(dialog.Status().text(),
              QStringLiteral("Error: COM200 in use or does not exist.\nPort busy: /dev/ttyUSB0 is held by "
                             "process 812 (minicom); end that program, then try again."));
    EXPECT_EQ(dialog.Status().BackColour(), 0xB4B4FFu);

    // Once the port opens again, the next Detect's status must replace the busy note completely.
    line.openResult = ESerialResult::Ok;
    Click(dialog.Form().buttonDetect);
    EXPECT_EQ(dialog.Status().text(), QStringLiteral("Current firmware 4.03 detected.\nUpgrade not required."));
}

// How the user ends the window during a transfer.
enum class EEnd { CloseBox, EscKey, ExitButton };

struct SEndCase {
    const char* name;
    EEnd how;
};

void PrintTo(const SEndCase& c, std::ostream* out)
{
    *out << c.name;
}

// The three user actions that each ask the window to end; all three are expected to behave the
// same in the tests below.
void EndWindow(CTarnwickDlg& dialog, EEnd how)
{
    switch (how) {
    case EEnd::CloseBox:
        dialog.close();
        break;
    case EEnd::EscKey:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case EEnd::ExitButton:
        QTest::mouseClick(dialog.Form().buttonExit, Qt::LeftButton);
        break;
    }
}

// Each way of ending must be followed by Settle, so that the answered box and any closing have
// been taken in before the checks.
class EndDuringTransferTest : public DialogTest, public ::testing::WithParamInterface<SEndCase> {
protected:
    void End(CTarnwickDlg& dialog)
    {
        EndWindow(dialog, GetParam().how);
        Settle();
    }

    // Exactly one box must have appeared: the transfer warning, with a Critical icon, Yes and No
    // buttons, and No as the default.
    void ExpectOneWarning()
    {
        // An ASSERT here returns only from this helper; the calling test still goes on to its own
        // checks.
        ASSERT_EQ(boxes.seen.size(), 1u);
        const CModalAnswerer::SSeenBox& box = boxes.seen[0];
        EXPECT_EQ(box.text, kTransferWarning);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.defaultButton, QMessageBox::No);
    }
};

TEST_P(EndDuringTransferTest, AnsweredNoKeepsTheTransferGoing)
{
    ASSERT_NO_FATAL_FAILURE(ArmTransfer());
    CTarnwickDlg& dialog = Dialog();
    // The answer is queued before End, because End is what opens the box.
    boxes.Answer(QMessageBox::No);

    End(dialog);

    ExpectOneWarning();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Engine().Snapshot().transferState, kTransferArmed);
    EXPECT_TRUE(dialog.TimerActive(kTransferTimer));
    EXPECT_TRUE(line.open);
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(dialog.Engine().Snapshot().imageBuffer);
}

// Answering Yes must bring the transfer back to idle, close the line, drop the port object, save
// the USB mode once, free the buffer and stop every timer.
TEST_P(EndDuringTransferTest, AnsweredYesStopsClosesSavesAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(ArmTransfer());
    CTarnwickDlg& dialog = Dialog();
    boxes.Answer(QMessageBox::Yes);

    End(dialog);

    ExpectOneWarning();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Engine().Snapshot().transferState, kTransferIdle);
    EXPECT_FALSE(line.open);
    EXPECT_FALSE(dialog.Engine().Snapshot().portObject);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].m_bUseUSBPort, 1);
    EXPECT_FALSE(dialog.Engine().Snapshot().imageBuffer);
    for (int timer : {kTransferTimer, kOnlineResultsTimer, kBlinkTimer})
        EXPECT_FALSE(dialog.TimerActive(timer)) << "timer " << timer;

    // Nothing more goes out once the window has ended.
    const size_t writes = line.writes.size();
    QTest::qWait(50);
    EXPECT_EQ(line.writes.size(), writes);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndDuringTransferTest,
    ::testing::Values(SEndCase{"Close", EEnd::CloseBox}, SEndCase{"Esc", EEnd::EscKey},
                      SEndCase{"Exit", EEnd::ExitButton}),
    [](const ::testing::TestParamInfo<SEndCase>& info) { return std::string(info.param.name); });

// Holds the engine's thread when the logger sees the first line that starts with `prefix`,
// until the gate opens: the test acts in a phase that the virtual clock would otherwise pass
// in an instant. The logger's hook shares the state, so it may outlive the gate; the gate
// opens at the latest when it goes, so the engine's thread can end.
class CLineGate {
public:
    // The hook captures the shared state and the prefix by value, so it stays valid on the
    // engine's thread after the gate itself is gone.
    CLineGate(CFakeLogger& logger, const QByteArray& prefix) : m_state(std::make_shared<SState>())
    {
        logger.onLineSeen = [state = m_state, prefix](const QByteArray& line) {
            // exchange returns the old flag, so only the first matching line blocks; later lines,
            // and lines that do not match, pass at once. An empty prefix matches the very first
            // line the logger sees.
            if (!line.startsWith(prefix) || state->reached.exchange(true))
                return;
            // The QSemaphore starts with no permits, so this waits for Open; if Open came first,
            // the permit is already there and this returns at once.
            state->open.acquire();
        };
    }
    // The gate opens when it is destroyed, so a test that fails early does not leave the engine's
    // thread held.
    ~CLineGate() { Open(); }
    CLineGate(const CLineGate&) = delete;
    CLineGate& operator=(const CLineGate&) = delete;

    // Read on the test thread while the hook sets it on the engine's thread, hence the atomic.
    bool Reached() const { return m_state->reached.load(); }
    // Releases one permit however often it is called, so the destructor adds nothing after an
    // explicit Open.
    void Open()
    {
        if (!std::exchange(m_bOpened, true))
            m_state->open.release();
    }

private:
    struct SState {
        std::atomic<bool> reached{false};
        QSemaphore open;
    };
    std::shared_ptr<SState> m_state;
    // Touched only on the test thread, so it needs no atomic.
    bool m_bOpened = false;
};

// Where the command stands when the user acts.
enum class EPhase {
    Detection,    // Detect, at the logger's wake-up
    BeforeSwitch, // Download, at the bootloader check that comes right before the switch
    Transfer,     // Download, its transfer armed
};

// What the user does: ends the window, or presses Return or Enter by mistake.
enum class EAction { ReturnOnExit, KeypadEnter, Esc, CloseBox, ExitButton };

struct SPhaseCase {
    const char* name;
    EPhase phase;
    EAction action;
    // NoButton means no box is expected, and then no answer is queued.
    QMessageBox::StandardButton answer; // to the question, if one comes
};

void PrintTo(const SPhaseCase& c, std::ostream* out)
{
    *out << c.name;
}

// A short transfer: each case that lets one end still takes a moment only.
constexpr int kShortImageFrames = 100;

class CommandPhaseTest : public DialogTest {
protected:
    // The short image is set when the test object is built, before any ArmTransfer or Start, so
    // every case here finishes its transfer quickly.
    CommandPhaseTest() { image = ShortImage(kShortImageFrames); }

    // Starts the command of `phase` and lets it run up to there; the gate, when given, holds it.
    void Reach(EPhase phase, std::unique_ptr<CLineGate>& gate)
    {
        // The Transfer phase needs no gate: ArmTransfer already leaves the window with its
        // transfer armed, and gate stays null.
        if (phase == EPhase::Transfer) {
            ASSERT_NO_FATAL_FAILURE(ArmTransfer());
            return;
        }
        PlugUsbLogger(200, "VK3400 USB UART");
        logger.firmwareReply = "F,4.00"; // outdated: a Download asks nothing of its own
        // The gate is in place before Start and the click, so no line reaches the logger
        // unwatched. Detection holds at the very first line, and BeforeSwitch holds at the first
        // line starting with BOOT.
        gate = std::make_unique<CLineGate>(logger, phase == EPhase::Detection ? "" : "BOOT");
        QPushButton* button = phase == EPhase::Detection ? Dialog().Form().buttonDetect
                                                         : Dialog().Form().buttonDownload;
        Start();
        QTest::mouseClick(button, Qt::LeftButton);
        // This returns true once the engine's thread sits blocked inside the hook.
        ASSERT_TRUE(RunUntil([&] { return gate->Reached(); }));
    }

    static void Act(CTarnwickDlg& dialog, EAction action)
    {
        switch (action) {
        case EAction::ReturnOnExit:
            // Where the keyboard is during a command: the other buttons are disabled.
            dialog.Form().buttonExit->setFocus();
            QTest::keyClick(dialog.Form().buttonExit, Qt::Key_Return);
            break;
        case EAction::KeypadEnter:
            // Enter from the keypad is sent to the dialog itself with the keypad modifier, as the
            // number block sends it.
            QTest::keyClick(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case EAction::Esc:
            EndWindow(dialog, EEnd::EscKey);
            break;
        case EAction::CloseBox:
            EndWindow(dialog, EEnd::CloseBox);
            break;
        case EAction::ExitButton:
            EndWindow(dialog, EEnd::ExitButton);
            break;
        }
    }

    // Lets the engine run to its end and the window take in the last of its calls.
    void RunToEnd(CTarnwickDlg& dialog)
    {
        ASSERT_TRUE(RunUntil([&] { return !dialog.Engine().Busy(); }));
        // One more wait of real time after the engine goes idle, so the window's queued calls are
        // taken in.
        QTest::qWait(kEventPollMs);
    }

    // True if the full switch command went out at any point during the test.
    bool SwitchSent() const { return line.AllWritten().contains("BOOT 1\r\n"); }
};

const QString kUpdated = QStringLiteral("Logger firmware updated to version 4.03");

class KeyDuringCommandTest : public CommandPhaseTest,
                             public ::testing::WithParamInterface<SPhaseCase> {};

// Return never ends the window while a command runs; the three ways to end it ask first, with
// No as the default, in words that fit the phase; No lets the command finish, Yes stops it at
// its next safe point and ends the window.
TEST_P(KeyDuringCommandTest, WindowStaysOrAsksAndTheLoggerIsLeftAsItSays)
{
    const SPhaseCase& c = GetParam();
    std::unique_ptr<CLineGate> gate;
    ASSERT_NO_FATAL_FAILURE(Reach(c.phase, gate));
    CTarnwickDlg& dialog = Dialog();
    // Return and Enter cases queue no answer, because no box should come.
    if (c.answer != QMessageBox::NoButton)
        boxes.Answer(c.answer);

    Act(dialog, c.action);
    // The gate is opened only after the action, so the action lands while the engine is held in
    // its phase.
    if (gate)
        gate->Open();
    RunToEnd(dialog);

    // Only Esc, Close and Exit ask a question; Return and Enter never do.
    const bool asks = c.action != EAction::ReturnOnExit && c.action != EAction::KeypadEnter;
    const bool download = c.phase != EPhase::Detection;
    const bool stopped = asks && c.answer == QMessageBox::Yes;
    QStringList expectedTexts;
    if (asks)
        expectedTexts << (c.phase == EPhase::Transfer ? kTransferWarning : kStopBeforeSwitchQuestion);
    // Example: BeforeSwitchEscYes expects only the stop question, the outcome Stopped, no switch
    // sent, and a hidden window with one save; TransferReturn expects only the update box and the
    // outcome Updated.
    if (download && !stopped)
        expectedTexts << kUpdated;
    EXPECT_EQ(boxes.Texts(), expectedTexts);
    // The seen list is checked first, so indexing is skipped when the box count check above has
    // already failed.
    if (asks && !boxes.seen.empty()) {
        EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    }

    EXPECT_EQ(dialog.isVisible(), !stopped);
    EXPECT_EQ(saved.size(), stopped ? 1u : 0u);
    const ECommandOutcome outcome = dialog.Engine().Snapshot().outcome;
    if (!stopped)
        EXPECT_EQ(outcome, download ? ECommandOutcome::Updated : ECommandOutcome::VersionRead);
    else if (c.phase == EPhase::Transfer)
        EXPECT_EQ(outcome, ECommandOutcome::StoppedInBootloader);
    else
        EXPECT_EQ(outcome, ECommandOutcome::Stopped);
    // In the Transfer phase the switch was sent before the transfer was armed, so it counts even
    // when the transfer is stopped.
    EXPECT_EQ(SwitchSent(), download && (!stopped || c.phase == EPhase::Transfer));
    EXPECT_FALSE(line.open);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, KeyDuringCommandTest,
    ::testing::Values(
        SPhaseCase{"DetectionReturn", EPhase::Detection, EAction::ReturnOnExit, QMessageBox::NoButton},
        SPhaseCase{"DetectionEnter", EPhase::Detection, EAction::KeypadEnter, QMessageBox::NoButton},
        SPhaseCase{"DetectionEscNo", EPhase::Detection, EAction::Esc, QMessageBox::No},
        SPhaseCase{"DetectionCloseYes", EPhase::Detection, EAction::CloseBox, QMessageBox::Yes},
        SPhaseCase{"DetectionExitNo", EPhase::Detection, EAction::ExitButton, QMessageBox::No},
        SPhaseCase{"DetectionExitYes", EPhase::Detection, EAction::ExitButton, QMessageBox::Yes},
        SPhaseCase{"BeforeSwitchReturn", EPhase::BeforeSwitch, EAction::ReturnOnExit, QMessageBox::NoButton},
        SPhaseCase{"BeforeSwitchEnter", EPhase::BeforeSwitch, EAction::KeypadEnter, QMessageBox::NoButton},
        SPhaseCase{"BeforeSwitchEscYes", EPhase::BeforeSwitch, EAction::Esc, QMessageBox::Yes},
        SPhaseCase{"BeforeSwitchCloseNo", EPhase::BeforeSwitch, EAction::CloseBox, QMessageBox::No},
        SPhaseCase{"BeforeSwitchExitNo", EPhase::BeforeSwitch, EAction::ExitButton, QMessageBox::No},
        SPhaseCase{"TransferReturn", EPhase::Transfer, EAction::ReturnOnExit, QMessageBox::NoButton},
        SPhaseCase{"TransferEnter", EPhase::Transfer, EAction::KeypadEnter, QMessageBox::NoButton}),
    [](const ::testing::TestParamInfo<SPhaseCase>& info) { return std::string(info.param.name); });

// With nothing running, Return on Exit must end the window at once: one save and no box.
TEST_F(DialogTest, ReturnEndsTheWindowWhenNothingRuns)
{
    CTarnwickDlg& dialog = Start();
    dialog.Form().buttonExit->setFocus();
    QTest::keyClick(dialog.Form().buttonExit, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(boxes.seen.empty());
}

struct SLeftOpenCase {
    const char* name;
    EPhase phase;
    // Answers to the boxes after the stop question, which is left open.
    std::vector<QMessageBox::StandardButton> laterAnswers;
    QStringList texts; // every box seen, in order
    ECommandOutcome outcome;
};

void PrintTo(const SLeftOpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class StopQuestionLeftOpenTest : public CommandPhaseTest,
                                 public ::testing::WithParamInterface<SLeftOpenCase> {};

// A stop question nobody answers follows its command: when the command passes the switch it
// gives way to the transfer warning, and when the command ends it closes itself before any
// box of the command's own, leaving the window open.
TEST_P(StopQuestionLeftOpenTest, FollowsItsCommand)
{
    const SLeftOpenCase& c = GetParam();
    std::unique_ptr<CLineGate> gate;
    ASSERT_NO_FATAL_FAILURE(Reach(c.phase, gate));
    CTarnwickDlg& dialog = Dialog();
    // The first box is left unanswered; the answers queued after it go to the boxes that follow.
    boxes.LeaveOpen();
    for (QMessageBox::StandardButton answer : c.laterAnswers)
        boxes.Answer(answer);
    int boxesStillOpenUnderANewOne = 0;
    // Runs for each new box: any earlier box still visible counts against the rule that a new box
    // replaces the old one. It also opens the gate, so the command goes on while the question
    // stays open.
    boxes.onBox = [&](QMessageBox&) {
        for (size_t earlier = 0; earlier + 1 < boxes.seen.size(); ++earlier)
            if (boxes.seen[earlier].box && boxes.seen[earlier].box->isVisible())
                ++boxesStillOpenUnderANewOne;
        if (gate)
            gate->Open(); // the command goes on while the question is open
    };

    Act(dialog, EAction::ExitButton); // returns once the question has gone
    RunToEnd(dialog);

    EXPECT_EQ(boxes.Texts(), c.texts);
    EXPECT_EQ(boxesStillOpenUnderANewOne, 0);
    EXPECT_EQ(dialog.Engine().Snapshot().outcome, c.outcome);
    const bool stopped = c.outcome == ECommandOutcome::StoppedInBootloader;
    EXPECT_EQ(dialog.isVisible(), !stopped);
    // Ending is expected to be false in every case, the stopped one included.
    EXPECT_EQ(dialog.Ending(), false);
    EXPECT_FALSE(line.open);
}

// DetectionEnds expects only the stop question, which closes itself when the command ends. In the
// two SwitchPassed cases the stop question gives way to the transfer warning, answered No (then OK
// on the update box) or Yes. TransferEnds leaves its warning open until the update box replaces
// it.
INSTANTIATE_TEST_SUITE_P(
    Phases, StopQuestionLeftOpenTest,
    ::testing::Values(
        SLeftOpenCase{"DetectionEnds", EPhase::Detection, {}, {kStopBeforeSwitchQuestion},
                      ECommandOutcome::VersionRead},
        SLeftOpenCase{"SwitchPassedThenNo", EPhase::BeforeSwitch, {QMessageBox::No, QMessageBox::Ok},
                      {kStopBeforeSwitchQuestion, kTransferWarning, kUpdated}, ECommandOutcome::Updated},
        SLeftOpenCase{"SwitchPassedThenYes", EPhase::BeforeSwitch, {QMessageBox::Yes},
                      {kStopBeforeSwitchQuestion, kTransferWarning}, ECommandOutcome::StoppedInBootloader},
        SLeftOpenCase{"TransferEnds", EPhase::Transfer, {QMessageBox::Ok}, {kTransferWarning, kUpdated},
                      ECommandOutcome::Updated}),
    [](const ::testing::TestParamInfo<SLeftOpenCase>& info) { return std::string(info.param.name); });

// During a transfer the bar must show its own value as a percentage, for example 37 as "37%"; once
// idle it must read 0 and hide its text.
TEST_F(DialogTest, ProgressBarShowsItsPercentageDuringATransferOnly)
{
    image = ShortImage(kShortImageFrames);
    ASSERT_NO_FATAL_FAILURE(ArmTransfer());
    CTarnwickDlg& dialog = Dialog();
    QProgressBar& bar = *dialog.Form().progress;
    ASSERT_TRUE(RunUntil([&] { return bar.value() > 0; }));
    EXPECT_TRUE(bar.isTextVisible());
    // The text is compared with whatever value the bar has reached at that moment, so no exact
    // percentage is assumed.
    EXPECT_EQ(bar.text(), QStringLiteral("%1%").arg(bar.value()));

    ASSERT_TRUE(RunUntil([&] { return !dialog.Engine().Busy(); }));
    Settle();
    EXPECT_EQ(bar.value(), 0);
    EXPECT_FALSE(bar.isTextVisible()); // no "0%" under an idle window
}

} // namespace
