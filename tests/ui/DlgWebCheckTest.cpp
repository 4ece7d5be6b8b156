// The "New Updater Available" dialog: where its link leads, what it says, and how the main
// window's notice opens it.

#include "DialogFixture.h"

#include "ui/ColorStatic.h"
#include "ui/HyperLink.h"
#include "ui_TarnwickDlg.h"
#include "webcheck/VersionFile.h"
#include "webcheck/WebConfig.h"
#include "ui/webcheck/DlgWebCheck.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <sys/stat.h>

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

// What a user reads in a tooltip: Qt lays out anything that looks like markup as rich text.
QString ShownText(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Hovers `link` as the mouse does and returns the text of the tooltip that comes up.
QString HoverToolTip(QWidget& link)
{
    const QPoint inside(2, 2);
    QHelpEvent hover(QEvent::ToolTip, inside, link.mapToGlobal(inside));
    QApplication::sendEvent(&link, &hover);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

struct SAddressTextCase {
    const char* name;
    const char* addressElement; // the Primary_Download_URL element's content, %1 a pipe's path
    const char* linkTarget;     // "": no address taken over
};

void PrintTo(const SAddressTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class AddressFromTheVersionFile : public DialogTest, public ::testing::WithParamInterface<SAddressTextCase> {};

// A tooltip laid out as rich text reads every image it names; a pipe nobody writes to would
// hold the window for good, so a fault here ends in the test's time limit.
TEST_P(AddressFromTheVersionFile, TooltipShowsItAsLiteralText)
{
    const SAddressTextCase& c = GetParam();
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString file =
        QStringLiteral("<XML_DIZ_INFO><Program_Info><Program_Version>1.30</Program_Version>"
                       "</Program_Info><Web_Info><Download_URLs><Primary_Download_URL>%1"
                       "</Primary_Download_URL></Download_URLs></Web_Info></XML_DIZ_INFO>\n")
            .arg(QString::fromLatin1(c.addressElement).replace(QStringLiteral("%1"), pipe));
    ReadVersionFile(file, online);
    CTarnwickDlg& dialog = Start();
    dialog.ShowOnlineResults();
    ASSERT_TRUE(dialog.Form().newVersion->isVisible());

    QString target = QStringLiteral("not opened");
    QString tip = QStringLiteral("not hovered");
    boxes.onDialog = [&](QDialog& shown) {
        if (auto* webCheck = qobject_cast<CDlgWebCheck*>(&shown)) {
            target = webCheck->Link().LinkAddress();
            tip = ShownText(HoverToolTip(webCheck->Link()));
        }
    };
    Click(dialog.Form().newVersion);

    EXPECT_EQ(target, QString::fromLatin1(c.linkTarget));
    EXPECT_EQ(tip, QString::fromLatin1(c.linkTarget));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressFromTheVersionFile,
    ::testing::Values(
        // Not a web address at all: the dialog has no address, as for a file without one.
        SAddressTextCase{"ImageMarkup", "<![CDATA[<img src=\"%1\">]]>", ""},
        SAddressTextCase{"ImageMarkupInAWebAddress", "<![CDATA[https://dl.example/<img src=\"%1\">]]>", ""},
        // A web address that Qt would take for markup keeps every character it has.
        SAddressTextCase{"EntitiesInAWebAddress", "<![CDATA[https://dl.example/get?n=&lt;b&gt;1.30]]>",
                         "https://dl.example/get?n=&lt;b&gt;1.30"}),
    [](const ::testing::TestParamInfo<SAddressTextCase>& info) { return std::string(info.param.name); });

} // namespace
