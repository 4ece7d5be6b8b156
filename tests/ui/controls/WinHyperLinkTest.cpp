// The link control on Windows: the shell works on a worker; where neither the shell nor the
// ".htm" class can open the page, the shell's own failure code reaches the error box, with the
// text the window gives each of the shell's codes.

#include "ui/HyperLink.h"

#include "WinShellMachine.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kBoxDeadlineMs = 10000;
constexpr int kModalPollMs = 10;
const QString kPage = QStringLiteral("https://maker.example/download?x=1&y=2");

struct SClickCase {
    const char* name;
    EBrokenHandler broken;
    const char* message;
};

// What one click on a link to kPage led to: the error boxes shown (answered at once) and whether
// the link counts as visited.
struct SClickOutcome {
    int shown = 0;
    QString text;
    bool visited = false;
};

SClickOutcome ClickTheLink()
{
    QWidget dialog;
    dialog.resize(400, 200);
    auto* label = new QLabel(QStringLiteral("https://maker.example/"), &dialog);
    label->setGeometry(20, 30, 300, 40);
    CHyperLink link;
    link.SetLinkAddress(kPage);
    link.Bind(label);
    dialog.show();

    SClickOutcome outcome;
    QTimer poll;
    poll.setInterval(kModalPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            outcome.text = box->text();
            ++outcome.shown;
            box->accept();
        }
    });
    poll.start();
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    // The code comes back from the worker: a box, or the link turning visited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.shown > 0 || link.IsVisited(); }, kBoxDeadlineMs));
    outcome.visited = link.IsVisited();
    return outcome;
}

class WinHyperLinkClick : public testing::TestWithParam<SClickCase> {};

TEST_P(WinHyperLinkClick, ShowsTheShellsOwnFailureOnceTheWorkerHasIt)
{
    const SClickCase& c = GetParam();
    CBrokenShellWithHtmlClass machine(c.broken, EHtmlClass::None);
    ASSERT_TRUE(machine.IsSet());
    const SClickOutcome outcome = ClickTheLink();
    EXPECT_EQ(outcome.shown, 1);
    EXPECT_EQ(outcome.text, QStringLiteral("Can't open link:\n\n") + QString::fromLatin1(c.message));
    EXPECT_FALSE(outcome.visited);
    EXPECT_FALSE(machine.BrowserRan());
}

// Where the ".htm" class's program opens the page in place of the shell, the link is visited
// and no error box shows.
TEST_P(WinHyperLinkClick, HtmlClassThatOpensThePageShowsNoError)
{
    const SClickCase& c = GetParam();
    CBrokenShellWithHtmlClass machine(c.broken, EHtmlClass::StandInBrowser);
    ASSERT_TRUE(machine.IsSet());
    const SClickOutcome outcome = ClickTheLink();
    EXPECT_EQ(outcome.shown, 0) << outcome.text.toStdString();
    EXPECT_TRUE(outcome.visited);
    EXPECT_EQ(machine.WaitForBrowserArguments(), QStringList{kPage});
}

INSTANTIATE_TEST_SUITE_P(
    Ui, WinHyperLinkClick,
    testing::Values(
        SClickCase{"HandlerProgramGone", EBrokenHandler::MissingProgram, "The specified file was not found."},
        SClickCase{"NoHandlerCommand", EBrokenHandler::EmptyCommand,
                   "There is no application associated\nwith the given filename extension."},
        SClickCase{"HandlerNoProgram", EBrokenHandler::NotAProgram,
                   "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."}),
    [](const testing::TestParamInfo<SClickCase>& info) { return std::string(info.param.name); });

TEST(WinHyperLinkTest, EveryShellErrorCodeHasItsText)
{
    for (const auto& [code, text] : ShellErrorCodesWithTheirTexts())
        EXPECT_EQ(CHyperLink::OpenErrorText(code), text) << code;
    EXPECT_EQ(CHyperLink::OpenErrorText(4), QStringLiteral("Unknown Error (4) occurred."));
}

} // namespace
