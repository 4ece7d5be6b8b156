/*
 * Checks CHyperLink, a widget that takes the place of a dialog's label, shows a link and opens its
 * address by starting a desktop handler without waiting for it. SLinkBench builds a dialog with
 * one label on a CStubDesktop, binds the link in the label's place and sends it enter, leave and
 * focus events. CaptureMessageBoxes answers any message box a step opens, so warnings can be
 * checked without blocking. The tests cover taking over the label, the text colour for each state
 * and style bit, which clicks and keys open, and fitting to the text around the label's alignment
 * anchor. They also cover OpenAddress results and error texts, including a registered browser
 * started when the handler cannot start.
 */
#include "ui/HyperLink.h"

#include "StubPrograms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

// How long WaitForRun may wait for a started program to record its run.
constexpr int kDetachedStartDeadlineMs = 5000;
// Starting a program takes milliseconds; the handler used to be waited for up to 10 s.
constexpr qint64 kReturnsAtOnceMs = 2000;
// The timer keeps firing inside a message box's own modal loop, which is how a box gets noticed
// while it blocks.
constexpr int kModalPollMs = 10;
// Finding the registered browser asks the desktop, which may take seconds on a loaded machine.
constexpr int kOpenOutcomeDeadlineMs = 10000;
const QString kTemplateText = QStringLiteral("https://maker.example/");
const QString kDownloadPage = QStringLiteral("https://maker.example/download");

// The text and icon of the last box seen, and how many boxes were shown.
struct SShownBox {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int count = 0;
};

// Runs `action`, answering and recording every message box it opens. With `until`, it goes on
// handling events afterwards until a box was shown or `until` holds: an open's outcome may come
// back from a worker thread.
SShownBox CaptureMessageBoxes(const std::function<void()>& action,
                              const std::function<bool()>& until = {})
{
    SShownBox shown;
    QTimer poll;
    poll.setInterval(kModalPollMs);
    // Runs inside the box's modal loop. accept() ends that loop, so the action can return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown.text = box->text();
            shown.icon = box->icon();
            ++shown.count;
            box->accept();
        }
    });
    poll.start();
    action();
    if (until)
        (void)QTest::qWaitFor([&] { return shown.count > 0 || until(); }, kOpenOutcomeDeadlineMs);
    return shown;
}

// A dialog with one template label, and the link bound in its place, on a stub desktop.
struct SLinkBench {
    // addStyle is ORed into the link's current style, so a style set before Bind is kept.
    void Bind(const QString& templateText, quint32 addStyle = 0,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
    {
        // The label's 300 by 40 box at (20, 30) is what the fit-to-text test measures against.
        dialog.resize(400, 200);
        label = new QLabel(templateText, &dialog);
        label->setGeometry(20, 30, 300, 40);
        label->setAlignment(align);
        link.SetLinkStyle(link.LinkStyle() | addStyle);
        link.Bind(label);
        dialog.show();
    }

    void Enter()
    {
        // Events go straight to the link, so neither the pointer nor the focus has to move. The
        // positions lie inside the link.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&link, &enter);
    }
    void Leave()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&link, &leave);
    }
    void FocusIn()
    {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(&link, &in);
    }
    void FocusOut()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&link, &out);
    }
    // Reads the colour the palette paints text with, to show the state colour is applied to the
    // widget and not only stored.
    COLORREF PaintedTextColour() const
    {
        return ToColorRef(link.palette().color(QPalette::WindowText));
    }
    // The handler is started without waiting for it; a started one makes the link visited.
    bool Opened() const { return link.IsVisited(); }

    // Declared first, so the stub desktop is built before the link and destroyed after it.
    CStubDesktop desktop;
    QWidget dialog;
    // Owned by dialog, which deletes it; this pointer is used only for checks.
    QLabel* label = nullptr;
    // Declared after dialog so it is destroyed first, which removes it from dialog's children
    // before dialog itself goes.
    CHyperLink link;
};

class HyperLinkTest : public ::testing::Test, public SLinkBench {};

TEST_F(HyperLinkTest, TakesTheLabelsPlaceAndKeepsItsTemplateText)
{
    // The recording program keeps the arguments it was run with, so the test can check what the
    // click passed.
    desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 0);
    Bind(kTemplateText);
    link.SetLinkAddress(kDownloadPage);

    EXPECT_EQ(link.parentWidget(), &dialog);
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(link.isVisible());
    EXPECT_EQ(link.text(), kTemplateText);
    EXPECT_EQ(link.toolTip(), kDownloadPage);
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);

    // (3, 3) lies inside the link however small fitting made it.
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(link.IsVisited());
    ASSERT_TRUE(desktop.WaitForRun(QStringLiteral("xdg-open"), kDetachedStartDeadlineMs));
    // The address, not the template text, is what reaches the handler.
    EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("xdg-open")), QStringList{kDownloadPage});
}

// The handler is started and not waited for: one that keeps running (as a handler may while
// the browser it started is open) leaves the window free at once.
TEST_F(HyperLinkTest, ClickReturnsAtOnceWhileTheHandlerStaysInTheForeground)
{
    desktop.AddLingeringProgram(QStringLiteral("xdg-open"));
    link.SetLinkAddress(kDownloadPage);
    Bind(kTemplateText);
    QElapsedTimer elapsed;
    elapsed.start();
    const SShownBox shown = CaptureMessageBoxes(
        [&] { QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3)); });
    // The click has to come back well before the lingering handler ends.
    EXPECT_LT(elapsed.elapsed(), kReturnsAtOnceMs);
    EXPECT_EQ(shown.count, 0);
    EXPECT_TRUE(link.IsVisited());
    ASSERT_TRUE(desktop.WaitForRun(QStringLiteral("xdg-open"), kDetachedStartDeadlineMs));
    EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("xdg-open")), QStringList{kDownloadPage});
}

TEST_F(HyperLinkTest, EmptyTemplateShowsTheAddressGivenBeforeBinding)
{
    link.SetLinkAddress(kDownloadPage);
    // An empty template makes the address given before binding the shown text.
    Bind(QString());
    EXPECT_EQ(link.text(), kDownloadPage);
    EXPECT_EQ(link.toolTip(), kDownloadPage);
}

TEST_F(HyperLinkTest, StyleBitsDecideUnderlineAndCursor)
{
    link.SetLinkStyle(CHyperLink::kStyleNoHandCursor);
    Bind(kTemplateText);
    EXPECT_FALSE(link.font().underline());
    // WA_SetCursor unset means no cursor was set on the link itself.
    EXPECT_FALSE(link.testAttribute(Qt::WA_SetCursor));
}

// Each case builds a fresh bench, so no hover, focus or visited state carries over. Hover shows
// only with kStyleHoverColour and beats focus, losing focus also ends hover, and focus beats
// visited.
TEST(HyperLinkStateTest, TextColourTellsTheState)
{
    using Step = std::function<void(SLinkBench&)>;
    const Step hover = [](SLinkBench& t) { t.Enter(); };
    const Step leave = [](SLinkBench& t) { t.Leave(); };
    const Step focus = [](SLinkBench& t) { t.FocusIn(); };
    const Step unfocus = [](SLinkBench& t) { t.FocusOut(); };
    const Step visit = [](SLinkBench& t) {
        QTest::mouseClick(&t.link, Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_TRUE(t.desktop.WaitForRun(QStringLiteral("xdg-open"), kDetachedStartDeadlineMs));
        t.FocusOut(); // the click also gave the focus
    };
    const quint32 hoverBit = CHyperLink::kStyleHoverColour;
    const quint32 noFocusBit = CHyperLink::kStyleNoFocusColour;
    const struct {
        const char* what;
        quint32 addStyle;
        std::vector<Step> steps;
        COLORREF expected;
    } cases[] = {
        {"normal", 0, {}, 0xFF0000},
        {"hover without the hover bit", 0, {hover}, 0xFF0000},
        {"hover", hoverBit, {hover}, 0x0000FF},
        {"hover then leave", hoverBit, {hover, leave}, 0xFF0000},
        {"focus", 0, {focus}, 0x808000},
        {"focus with no-focus-colour", noFocusBit, {focus}, 0xFF0000},
        {"hover beats focus", hoverBit, {focus, hover}, 0x0000FF},
        {"focus lost also ends hover", hoverBit, {hover, focus, unfocus}, 0xFF0000},
        {"visited", 0, {visit}, 0x800080},
        {"visited then focused", 0, {visit, focus}, 0x808000},
        {"visited, hover ended", hoverBit, {visit, hover, leave}, 0x800080},
    };
    for (const auto& c : cases) {
        SLinkBench t;
        t.desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 0);
        t.link.SetLinkAddress(kDownloadPage);
        t.Bind(kTemplateText, c.addStyle);
        for (const Step& step : c.steps)
            step(t);
        // The reported colour and the painted palette must agree.
        EXPECT_EQ(t.link.CurrentTextColour(), c.expected) << c.what;
        EXPECT_EQ(t.PaintedTextColour(), c.expected) << c.what;
    }
}

TEST_F(HyperLinkTest, MouseMoveOutsideTheControlEndsHover)
{
    Bind(kTemplateText, CHyperLink::kStyleHoverColour);
    QTest::mouseMove(&link, QPoint(3, 3));
    EXPECT_TRUE(link.IsHovering());
    // Sent straight to the link, a move to a point outside its rectangle has to end hover even
    // without a Leave event.
    QMouseEvent outside(QEvent::MouseMove, QPointF(-5, -5), link.mapToGlobal(QPointF(-5, -5)),
                        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &outside);
    EXPECT_FALSE(link.IsHovering());
    EXPECT_EQ(link.CurrentTextColour(), CHyperLink::kNormalColour);
}

TEST(HyperLinkStateTest, ClickOpensOnReleaseOrOnPressWithThatStyle)
{
    const struct {
        const char* what;
        quint32 addStyle;
        QPoint releaseAt;
        bool openedByPress;
        bool openedByRelease;
    } cases[] = {
        {"default style", 0, QPoint(3, 3), false, true},
        {"release outside cancels", 0, QPoint(-20, -20), false, false},
        {"open on press", CHyperLink::kStyleOpenOnPress, QPoint(3, 3), true, true},
    };
    for (const auto& c : cases) {
        SLinkBench t;
        t.desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 0);
        t.link.SetLinkAddress(kDownloadPage);
        t.Bind(kTemplateText, c.addStyle);
        QTest::mousePress(&t.link, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(t.Opened(), c.openedByPress) << c.what;
        // The press always gives the link focus, whichever style opens it.
        EXPECT_TRUE(t.link.HasLinkFocus()) << c.what;
        // Releasing at (-20, -20), outside the link, cancels a pending open. With
        // kStyleOpenOnPress the press has already opened, so the release changes nothing.
        QTest::mouseRelease(&t.link, Qt::LeftButton, {}, c.releaseAt);
        EXPECT_EQ(t.Opened(), c.openedByRelease) << c.what;
        if (c.openedByRelease) {
            EXPECT_TRUE(t.desktop.WaitForRun(QStringLiteral("xdg-open"), kDetachedStartDeadlineMs))
                << c.what;
        }
    }
}

TEST_F(HyperLinkTest, SpaceKeyOpensOtherKeysDoNot)
{
    desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 0);
    link.SetLinkAddress(kDownloadPage);
    Bind(kTemplateText);
    // Return, Enter, A and Tab must not open the link; only Space does.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_A, Qt::Key_Tab})
        QTest::keyClick(&link, key);
    EXPECT_FALSE(Opened());
    QTest::keyClick(&link, Qt::Key_Space);
    EXPECT_TRUE(Opened());
    ASSERT_TRUE(desktop.WaitForRun(QStringLiteral("xdg-open"), kDetachedStartDeadlineMs));
    EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("xdg-open")), QStringList{kDownloadPage});
}

TEST_F(HyperLinkTest, FailedOpenWarnsAndLeavesTheLinkUnvisited)
{
    // The handler cannot start, and the failure may be reported later from a worker thread. So the
    // capture keeps handling events until a box appears or the link turns visited.
    desktop.AddUnstartableProgram(QStringLiteral("xdg-open"));
    link.SetLinkAddress(kDownloadPage);
    Bind(kTemplateText);
    const SShownBox shown = CaptureMessageBoxes(
        [&] { QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3)); },
        [&] { return link.IsVisited(); });
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    // The box text is the heading, a blank line, then the error text for result 2.
    EXPECT_EQ(shown.text, "Can't open link:\n\nThe specified file was not found.");
    EXPECT_FALSE(link.IsVisited());
}

// A click is an error only when no handler at all could be started: a registered browser that
// starts in place of the URL handler opens the page, and no box says otherwise.
TEST(HyperLinkOpenTest, ClickWarnsOnlyWhenNoHandlerCouldBeStarted)
{
    // Each case sets up the handler, an optional registered browser entry, whether the open must
    // succeed, and which program must get the address.
    enum class EUrlHandler { Starts, Unstartable };
    const struct {
        const char* what;
        EUrlHandler handler;
        const char* registeredExec; // %1: the stand-in browser; nullptr: none registered
        bool opened;
        const char* ran; // the program that got the address; nullptr: none
    } cases[] = {
        {"URL handler starts", EUrlHandler::Starts, nullptr, true, "xdg-open"},
        {"registered browser in place of the handler", EUrlHandler::Unstartable, "%1 %u", true,
         "fakebrowser"},
        {"no handler at all", EUrlHandler::Unstartable, nullptr, false, nullptr},
        {"registered entry refused", EUrlHandler::Unstartable, "/bin/sh -c \"%1 %u\"", false,
         nullptr},
    };
    for (const auto& c : cases) {
        SLinkBench t;
        if (c.handler == EUrlHandler::Starts)
            t.desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 0);
        else
            t.desktop.AddUnstartableProgram(QStringLiteral("xdg-open"));
        const QString browser = t.desktop.AddRecordingProgram(QStringLiteral("fakebrowser"), 0);
        // Only the cases with an Exec line register the stub browser for web pages.
        if (c.registeredExec) {
            t.desktop.AddXdgMime(QStringLiteral("fakebrowser.desktop"));
            // The stub browser's path replaces %1, and %u is left for the launcher to fill with
            // the address.
            t.desktop.AddDesktopFile(QStringLiteral("fakebrowser.desktop"),
                                     QStringLiteral("[Desktop Entry]\nExec=") +
                                         QString::fromLatin1(c.registeredExec).arg(browser) +
                                         QLatin1Char('\n'));
        }
        t.link.SetLinkAddress(kDownloadPage);
        t.Bind(kTemplateText);

        const SShownBox shown = CaptureMessageBoxes(
            [&] { QTest::mouseClick(&t.link, Qt::LeftButton, {}, QPoint(3, 3)); },
            [&] { return t.link.IsVisited(); });
        EXPECT_EQ(shown.count, c.opened ? 0 : 1) << c.what << ": " << shown.text.toStdString();
        EXPECT_EQ(t.link.IsVisited(), c.opened) << c.what;
        if (c.ran) {
            ASSERT_TRUE(t.desktop.WaitForRun(QString::fromLatin1(c.ran), kDetachedStartDeadlineMs))
                << c.what;
            EXPECT_EQ(t.desktop.RecordedArgs(QString::fromLatin1(c.ran)), QStringList{kDownloadPage})
                << c.what;
        } else {
            // In a case with no run, the registered browser must not have been started either.
            EXPECT_FALSE(t.desktop.WasRun(QStringLiteral("fakebrowser"))) << c.what;
        }
    }
}

TEST(HyperLinkStateTest, FitToTextKeepsTheAnchorOfTheAlignment)
{
    const struct {
        const char* what;
        Qt::Alignment align;
        int anchorX; // which x must stay: left edge, centre or right edge
    } cases[] = {
        {"left", Qt::AlignLeft | Qt::AlignTop, 20},
        {"centred", Qt::AlignHCenter | Qt::AlignVCenter, 20 + 300 / 2},
        {"right", Qt::AlignRight | Qt::AlignVCenter, 20 + 300},
    };
    for (const auto& c : cases) {
        SLinkBench t;
        t.Bind(QStringLiteral("Link"), 0, c.align);
        const QFontMetrics metrics(t.link.LinkFont());
        const QRect fitted = t.link.geometry();
        const QSize text = metrics.size(0, QStringLiteral("Link"));
        // Centring takes half the spare room from each side, so an odd remainder stays.
        const int slack = (c.align & Qt::AlignHCenter) ? (300 - text.width()) % 2 : 0;
        // For example, a 33-pixel text in the 300-pixel label leaves 267 spare, which is odd, so
        // the centred width is 34.
        EXPECT_EQ(fitted.width(), text.width() + slack) << c.what;
        const int vslack = (c.align & Qt::AlignVCenter) ? (40 - text.height()) % 2 : 0;
        EXPECT_EQ(fitted.height(), text.height() + vslack) << c.what;
        // Left alignment keeps x at 20 and right alignment keeps the right edge at 320. Centring
        // keeps the middle within a pixel of 170.
        if (c.align & Qt::AlignLeft)
            EXPECT_EQ(fitted.left(), c.anchorX) << c.what;
        else if (c.align & Qt::AlignRight)
            EXPECT_EQ(fitted.right() + 1, c.anchorX) << c.what;
        else
            EXPECT_NEAR(fitted.center().x(), c.anchorX, 1) << c.what;
        // Top alignment keeps y at 30; otherwise the vertical centre stays near 50.
        if (c.align & Qt::AlignTop)
            EXPECT_EQ(fitted.top(), 30) << c.what;
        else
            EXPECT_NEAR(fitted.center().y(), 30 + 40 / 2, 1) << c.what;
    }
}

TEST(HyperLinkOpenTest, NonWebAddressesAreRefusedWithoutRunningAnything)
{
    CStubDesktop desktop;
    desktop.AddRecordingProgram(QStringLiteral("xdg-open"), 0);
    // An empty address and a bare option-like one are refused too. Each returns 2, and xdg-open is
    // never run.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "-h", ""}) {
        EXPECT_EQ(CHyperLink::OpenAddress(QString::fromLatin1(address)), 2) << address;
    }
    EXPECT_FALSE(desktop.WasRun(QStringLiteral("xdg-open")));
}

TEST(HyperLinkOpenTest, WithNoHandlerAtAllTheResultIsFileNotFound)
{
    CStubDesktop desktop;
    // Nothing is registered on this stub desktop, so no handler can be started.
    const int result = CHyperLink::OpenAddress(kDownloadPage);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(CHyperLink::OpenErrorText(result), "The specified file was not found.");
}

TEST(HyperLinkOpenTest, RegisteredBrowserStartedInPlaceOfTheHandlerCountsAsOpened)
{
    CStubDesktop desktop;
    desktop.AddUnstartableProgram(QStringLiteral("xdg-open"));
    const QString browser = desktop.AddRecordingProgram(QStringLiteral("fakebrowser"), 0);
    desktop.AddXdgMime(QStringLiteral("fakebrowser.desktop"));
    desktop.AddDesktopFile(QStringLiteral("fakebrowser.desktop"),
                           QStringLiteral("[Desktop Entry]\nExec=%1 %U --new-window\n")
                               .arg(browser));

    // 33 is the result expected here, where the registered browser was started in place of the
    // handler. %U became the address and the trailing --new-window was kept.
    EXPECT_EQ(CHyperLink::OpenAddress(kDownloadPage), 33);
    ASSERT_TRUE(desktop.WaitForRun(QStringLiteral("fakebrowser"), kDetachedStartDeadlineMs));
    EXPECT_EQ(desktop.RecordedArgs(QStringLiteral("fakebrowser")),
              (QStringList{kDownloadPage, "--new-window"}));
}

TEST(HyperLinkOpenTest, ErrorTextsComeFromTheTableOrTheUnknownFormat)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {26, "A sharing violation occurred. "},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\n"
             "were being processed."},
        {32, "The specified dynamic-link library was not found."},
        {4, "Unknown Error (4) occurred."},
        {-7, "Unknown Error (-7) occurred."},
    };
    // Codes with a table entry give their text as stored, trailing space and line breaks included.
    // Any other code, negative ones too, uses the Unknown Error format with the number.
    for (const auto& c : cases)
        EXPECT_EQ(CHyperLink::OpenErrorText(c.code), QString::fromLatin1(c.text)) << c.code;
}

TEST(HyperLinkOpenTest, UnknownCodeIsShownAfterTheHeading)
{
    // ShowOpenError puts the heading and a blank line before the text that OpenErrorText gives.
    const SShownBox shown = CaptureMessageBoxes([] { CHyperLink::ShowOpenError(4); });
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    EXPECT_EQ(shown.text, "Can't open link:\n\nUnknown Error (4) occurred.");
}

} // namespace
