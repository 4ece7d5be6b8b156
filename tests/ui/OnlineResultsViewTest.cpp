// What the window shows once the online check is over: the version list with its marked cells,
// the notices, the status panel and the settings texts taken over, through the real dialog.

#include "DialogFixture.h"
#include "app/host/EngineHost.h"

#include "ui/ColorListCtrl.h"
#include "ui/ColorStatic.h"
#include "ui_TarnwickDlg.h"

#include <set>
#include <utility>

namespace {

// This is both the background of a marked version cell and the colour the please-wait cell blinks
// to.
constexpr COLORREF kMagenta = 0xFF00FF;
const QString kStartStatus = QStringLiteral(
    "Check Orvane Raduvavivov website for current version: www.orvane-raduvavivov.example");
const QString kNewUpdaterStatus = QStringLiteral(
    "New Updater available.\nIt is highly recommended to use new version for highlighted loggers.");
const QString kUnableStatus = QStringLiteral(
    "Unable to contact Orvane Raduvavivov server.\n"
    "Check Orvane Raduvavivov website for current version: www.orvane-raduvavivov.example");

// Online slots of the models the cases use.
constexpr int kSlotVK3100B = 1;
constexpr int kSlotVK3550 = 2;
constexpr int kSlotPM7710Q = 5;

struct SSlotValue {
    int slot;
    float version;
};

// `marked` lists the cells that must be magenta. Every other cell of the 7 × 2 list must keep the
// colour of index 0.
struct SResultsCase {
    const char* name;
    float updaterVersion;
    std::vector<SSlotValue> firmware;
    std::set<std::pair<int, int>> marked; // (row, column)
    bool notice;
    bool note;
    QString status;
    COLORREF statusBack;
};

void PrintTo(const SResultsCase& c, std::ostream* out)
{
    *out << c.name;
}

class OnlineResultsTest : public DialogTest, public ::testing::WithParamInterface<SResultsCase> {};

TEST_P(OnlineResultsTest, ListNoticesAndStatusFollowTheResults)
{
    const SResultsCase& c = GetParam();
    online.m_fUpdaterVersion = c.updaterVersion;
    for (const SSlotValue& value : c.firmware)
        online.m_fFirmwareVersion[value.slot] = value.version;
    CTarnwickDlg& dialog = Start();

    dialog.ShowOnlineResults();

    CColorListCtrl& list = dialog.VersionList();
    // The list must have seven rows; the loop checks both columns of each.
    ASSERT_EQ(list.rowCount(), 7);
    const COLORREF window = list.ColourOfIndex(0);
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 2; ++column) {
            const bool marked = c.marked.count({row, column}) > 0;
            EXPECT_EQ(list.CellBackColourRef(row, column), marked ? kMagenta : window)
                << "row " << row << " column " << column;
        }
    }
    Ui::TarnwickDlg& form = dialog.Form();
    EXPECT_EQ(form.newVersion->isVisible(), c.notice);
    if (c.notice) {
        // The notice's text colour is the same whichever result brought it up.
        EXPECT_EQ(form.newVersion->TextColour(), 0xB50F0Bu);
    }
    EXPECT_EQ(form.highlightNote->isVisible(), c.note);
    EXPECT_EQ(dialog.Status().text(), c.status);
    EXPECT_EQ(dialog.Status().BackColour(), c.statusBack);
    // After the results are shown, the online-results and blink timers must be stopped while the
    // transfer timer keeps running.
    EXPECT_FALSE(dialog.TimerActive(kOnlineResultsTimer));
    EXPECT_FALSE(dialog.TimerActive(kBlinkTimer));
    EXPECT_TRUE(dialog.TimerActive(kTransferTimer));
}

// Slot 1 at 4.05 against the VK3100B's carried 4.04 marks row 0 column 1 and brings up the notice
// and note even with the updater version at -1. At 4.04 nothing is marked. Updater 1.26 brings up
// only the notice, while 1.25 and 1.00 do not. Slots 2 and 5 at 9.0 mark nothing.
INSTANTIATE_TEST_SUITE_P(
    Results, OnlineResultsTest,
    ::testing::Values(
        SResultsCase{"NewerFirmwareForAListedModel", -1.0f, {{kSlotVK3100B, 4.05f}}, {{0, 1}},
                     true, true, kNewUpdaterStatus, 0xB4B4FF},
        SResultsCase{"EqualFirmware", 1.25f, {{kSlotVK3100B, 4.04f}}, {}, false, false,
                     kStartStatus, 0xFFFFFF},
        SResultsCase{"NewerUpdaterOnly", 1.26f, {}, {}, true, false, kNewUpdaterStatus, 0xB4B4FF},
        SResultsCase{"OlderUpdater", 1.00f, {}, {}, false, false, kStartStatus, 0xFFFFFF},
        SResultsCase{"ServerNotReached", -1.0f, {}, {}, false, false, kStartStatus, 0xFFFFFF},
        SResultsCase{"NewerFirmwareForUnlistedModels", 1.25f,
                     {{kSlotVK3550, 9.0f}, {kSlotPM7710Q, 9.0f}}, {}, false, false, kStartStatus,
                     0xFFFFFF},
        // Exactly 0.0: the file was read but said nothing usable, so nothing of it is believed.
        SResultsCase{"UnusableUpdaterVersion", 0.0f, {{kSlotVK3100B, 4.05f}}, {}, false, false,
                     kUnableStatus, 0xFFFFFF}),
    [](const ::testing::TestParamInfo<SResultsCase>& info) { return std::string(info.param.name); });

TEST_F(DialogTest, NewerFirmwareShowsBothVersionsInItsCell)
{
    online.m_fFirmwareVersion[kSlotVK3100B] = 4.05f;
    // Slot 4 equals the VK3400's own 4.03, so row 1 keeps its plain text with no version in
    // parentheses.
    online.m_fFirmwareVersion[4] = 4.03f; // the VK3400's own version: not newer
    CTarnwickDlg& dialog = Start();
    dialog.ShowOnlineResults();

    CColorListCtrl& list = dialog.VersionList();
    EXPECT_EQ(list.CellText(0, 1), QStringLiteral("  VK3100B    4.04 (4.05)"));
    EXPECT_EQ(list.CellText(0, 0), QStringLiteral("  VK3100    1.73"));
    EXPECT_EQ(list.CellText(1, 0), QStringLiteral("  VK3400    4.03"));
}

TEST_F(DialogTest, DownloadAddressIsTakenOverOnlyWithAUsableFile)
{
    // The address is taken over for any updater version but exactly 0.0, including -1.0. With 0.0,
    // m_strDownloadURL stays " ".
    const struct {
        float updaterVersion;
        const char* expected;
    } cases[] = {{1.30f, "https://dl.example/t"}, {-1.0f, "https://dl.example/t"}, {0.0f, " "}};
    for (const auto& c : cases) {
        // Each round resets `online` and builds its own settings and window, so nothing taken over
        // in one case reaches the next.
        online = {};
        online.m_fUpdaterVersion = c.updaterVersion;
        online.m_strPrimaryUrl = QStringLiteral("https://dl.example/t");
        SAppSettings s;
        // This window is built directly rather than through Dialog(), and OnInitDialog is called
        // without showing it.
        CTarnwickDlg dialog(s, WindowEngineFactory(clock, s, line.Factory(), ports));
        dialog.m_readOnlineResults = [this] { return online; };
        dialog.OnInitDialog();
        dialog.ShowOnlineResults();
        EXPECT_EQ(dialog.m_online.m_strDownloadURL, QLatin1String(c.expected)) << c.updaterVersion;
    }
}

TEST_F(DialogTest, SettingsTextsAreTakenOverOnlyWhenTheyPass)
{
    // The first case has an https address and an address at the maker's domain, and both are taken
    // over. An http address with an address elsewhere, empty texts, or an updater version of 0.0
    // each keep "old-url" and "old-mail".
    const struct {
        float updaterVersion;
        const char* additionalUrl;
        const char* email;
        const char* keptUrl;
        const char* keptEmail;
    } cases[] = {
        {1.25f, "https://crash.example/upload", "help@orvane-raduvavivov.example",
         "https://crash.example/upload", "help@orvane-raduvavivov.example"},
        {1.25f, "http://crash.example/upload", "help@elsewhere.example", "old-url", "old-mail"},
        {1.25f, "", "", "old-url", "old-mail"},
        {0.0f, "https://crash.example/upload", "help@orvane-raduvavivov.example", "old-url",
         "old-mail"},
    };
    for (const auto& c : cases) {
        online = {};
        online.m_fUpdaterVersion = c.updaterVersion;
        online.m_strAdditionalUrl = QLatin1String(c.additionalUrl);
        online.m_strSupportEmail = QLatin1String(c.email);
        SAppSettings s;
        s.m_strUploadCrashURL = QStringLiteral("old-url");
        s.m_strUploadCrashEmail = QStringLiteral("old-mail");
        CTarnwickDlg dialog(s, WindowEngineFactory(clock, s, line.Factory(), ports));
        dialog.m_readOnlineResults = [this] { return online; };
        dialog.OnInitDialog();
        dialog.ShowOnlineResults();
        EXPECT_EQ(s.m_strUploadCrashURL, QLatin1String(c.keptUrl)) << c.additionalUrl;
        EXPECT_EQ(s.m_strUploadCrashEmail, QLatin1String(c.keptEmail)) << c.email;
    }
}

// Each OnTimer(kBlinkTimer) call flips the right cell between magenta and the window colour,
// starting from the window colour. Four ticks give magenta, window, magenta, window, and the left
// cell never changes.
TEST_F(DialogTest, PleaseWaitCellBlinksOnEachTick)
{
    CTarnwickDlg& dialog = Start();
    CColorListCtrl& list = dialog.VersionList();
    const COLORREF window = list.ColourOfIndex(0);
    ASSERT_EQ(list.CellBackColourRef(0, 1), window);
    for (COLORREF expected : {kMagenta, window, kMagenta, window}) {
        dialog.OnTimer(kBlinkTimer);
        EXPECT_EQ(list.CellBackColourRef(0, 1), expected);
        EXPECT_EQ(list.CellBackColourRef(0, 0), window); // only the right cell blinks
    }
}

// The window keeps the texts it has always shown; a check that did not succeed is also named in
// one line on stderr, the line the terminal front end prints.
TEST_F(DialogTest, AnUnsuccessfulCheckIsNamedOnStderr)
{
    // Only VersionRead writes nothing. Every other step writes one "Online check: " line, with
    // `subject` in parentheses for NetworkError, while the status panel keeps its usual text.
    const struct {
        float updaterVersion;
        ECheckStep step;
        const char* subject;
        QString status;
        const char* stderrText;
    } cases[] = {
        {1.30f, ECheckStep::VersionRead, "", kNewUpdaterStatus, ""},
        {-1.0f, ECheckStep::NetworkError, "Connection refused", kStartStatus,
         "Online check: unreachable (Connection refused)\n"},
        {-1.0f, ECheckStep::NotFinished, "", kStartStatus, "Online check: unreachable (no answer within 7 s)\n"},
        {0.0f, ECheckStep::NoUsableVersion, "", kUnableStatus,
         "Online check: not a version file (Program_Version is not a number above 0 and below 10)\n"},
        {-1.0f, ECheckStep::TooLarge, "", kStartStatus, "Online check: too large (the answer is over 1048576 bytes)\n"},
    };
    for (const auto& c : cases) {
        online = {};
        online.m_fUpdaterVersion = c.updaterVersion;
        online.m_check.step = c.step;
        online.m_check.subject = QLatin1String(c.subject);
        SAppSettings s;
        CTarnwickDlg dialog(s, WindowEngineFactory(clock, s, line.Factory(), ports));
        dialog.m_readOnlineResults = [this] { return online; };
        // Capture starts only after OnInitDialog, so only what ShowOnlineResults writes is
        // compared.
        dialog.OnInitDialog();
        ::testing::internal::CaptureStderr();
        dialog.ShowOnlineResults();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(dialog.Status().text(), c.status) << c.stderrText;
    }
}

} // namespace
