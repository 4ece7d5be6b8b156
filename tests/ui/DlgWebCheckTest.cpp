// The "New Updater Available" dialog: where its link leads, what it says, and how the main
// window's notice opens it.

#include "DialogFixture.h"

#include "ui/ColorStatic.h"
#include "ui/HyperLink.h"
#include "ui_TarnwickDlg.h"
#include "webcheck/WebConfig.h"
#include "ui/webcheck/DlgWebCheck.h"

#include <QLabel>
#include <QTest>

namespace {

const QString kMakerPage = QString::fromLatin1(kDownloadPageUrl);
const QString kMessage = QStringLiteral(
    "New Updater available.\nIt is highly recommended to download and use current Updater.\n"
    "Please follow the link below to download page.");

struct STargetCase {
    const char* name;
    QString given;
    QString target;
};

void PrintTo(const STargetCase& c, std::ostream* out)
{
    *out << c.name;
}

class WebCheckLinkTest : public ::testing::TestWithParam<STargetCase> {};

TEST_P(WebCheckLinkTest, LinkLeadsToTheGivenAddressOrTheMakersPage)
{
    const STargetCase& c = GetParam();
    EXPECT_EQ(WebCheckLinkTarget(c.given), c.target);

    CDlgWebCheck dialog;
    dialog.m_strLinkUrl = c.given;
    dialog.show();
    EXPECT_EQ(dialog.Link().LinkAddress(), c.target);
    // Whatever the target, the link shows the template's text.
    EXPECT_EQ(dialog.Link().text(), QStringLiteral("www.orvane-raduvavivov.example"));
    EXPECT_EQ(dialog.Message().text(), kMessage);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New Updater Available"));
    EXPECT_TRUE(dialog.Link().LinkStyle() & CHyperLink::kStyleHoverColour);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WebCheckLinkTest,
    ::testing::Values(STargetCase{"NotKnownYet", QStringLiteral(" "), kMakerPage},
                      // An empty address from the version file is passed on, not replaced.
                      STargetCase{"Empty", QString(), QString()},
                      STargetCase{"FromTheFile", QStringLiteral("https://dl.example/tarnwick"),
                                  QStringLiteral("https://dl.example/tarnwick")},
                      STargetCase{"TwoBlanks", QStringLiteral("  "), QStringLiteral("  ")}),
    [](const ::testing::TestParamInfo<STargetCase>& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ClickOnTheNoticeOpensTheDialogWithTheDownloadAddress)
{
    online.m_fUpdaterVersion = 1.26f;
    online.m_strPrimaryUrl = QStringLiteral("https://dl.example/tarnwick-1.26");
    CTarnwickDlg& dialog = Start();
    dialog.ShowOnlineResults();
    ASSERT_TRUE(dialog.Form().newVersion->isVisible());

    QString openedWith;
    QString message;
    boxes.onDialog = [&](QDialog& shown) {
        if (auto* webCheck = qobject_cast<CDlgWebCheck*>(&shown)) {
            openedWith = webCheck->Link().LinkAddress();
            message = webCheck->Message().text();
        }
    };
    Click(dialog.Form().newVersion);

    EXPECT_EQ(boxes.DialogsSeen(), 1);
    EXPECT_EQ(openedWith, QStringLiteral("https://dl.example/tarnwick-1.26"));
    EXPECT_EQ(message, kMessage);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogTest, OnlyALeftClickOnTheNoticeOpensTheDialog)
{
    online.m_fUpdaterVersion = 1.26f;
    CTarnwickDlg& dialog = Start();
    dialog.ShowOnlineResults();
    boxes.onDialog = [](QDialog&) {};
    QTest::mouseClick(dialog.Form().newVersion, Qt::RightButton);
    QTest::mouseClick(dialog.Form().newVersion, Qt::MiddleButton);
    EXPECT_EQ(boxes.DialogsSeen(), 0);
    QTest::mouseClick(dialog.Form().newVersion, Qt::LeftButton);
    EXPECT_EQ(boxes.DialogsSeen(), 1);
}

TEST_F(DialogTest, NoticeBeforeAnyTakeOverOpensTheMakersPage)
{
    CTarnwickDlg& dialog = Start();
    QString openedWith;
    boxes.onDialog = [&](QDialog& shown) {
        if (auto* webCheck = qobject_cast<CDlgWebCheck*>(&shown))
            openedWith = webCheck->Link().LinkAddress();
    };
    dialog.OnNewVersionClicked();
    EXPECT_EQ(openedWith, kMakerPage);
}

} // namespace
