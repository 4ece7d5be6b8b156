// The link control on Windows: the shell works on a worker, and its own failure code reaches the
// error box, with the text the window gives each of the shell's codes.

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

class WinHyperLinkClick : public testing::TestWithParam<SClickCase> {};

TEST_P(WinHyperLinkClick, ShowsTheShellsOwnFailureOnceTheWorkerHasIt)
{
    const SClickCase& c = GetParam();
    CBrokenShellWithHtmlClass machine(c.broken);
    ASSERT_TRUE(machine.IsSet());
    QWidget dialog;
    dialog.resize(400, 200);
    auto* label = new QLabel(QStringLiteral("https://maker.example/"), &dialog);
    label->setGeometry(20, 30, 300, 40);
    CHyperLink link;
    link.SetLinkAddress(kPage);
    link.Bind(label);
    dialog.show();

    QString shownText;
    int shown = 0;
    QTimer poll;
    poll.setInterval(kModalPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            ++shown;
            box->accept();
        }
    });
    poll.start();
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown > 0; }, kBoxDeadlineMs));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownText, QStringLiteral("Can't open link:\n\n") + QString::fromLatin1(c.message));
    EXPECT_FALSE(link.IsVisited());
    // The fall-back opened the page all the same.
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
