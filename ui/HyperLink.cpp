/*
 * A plain-text label that opens a web address. Bind takes over an existing label's place and
 * applies the link font, cursor and tooltip. A click, or the space key, goes to OpenInBrowserThen.
 * A result above 32 marks the link visited; anything else beeps and shows a message with that
 * code's text. The text colour comes from the hover, focus and visited state through
 * CurrentTextColour, and RefreshColour applies it as the palette's WindowText.
 */
#include "ui/HyperLink.h"

#include "ui/BrowserLauncher.h"
#include "ui/PlainText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>

namespace {

// Result codes up to and including this value are failures and are looked up in kOpenErrors; any
// higher code is success.
constexpr int kHighestFailureCode = 32;

struct SOpenError {
    int code;
    const char* message;
};

// Searched by OpenErrorText; a code not listed gets the "Unknown Error" text with the number.
constexpr SOpenError kOpenErrors[] = {
    {0, "The operating system is out\nof memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied\naccess to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred. "},
    {27, "The filename association is\nincomplete or invalid."},
    {28, "The DDE transaction could not\nbe completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
         "being processed."},
    {31, "There is no application associated\nwith the given filename extension."},
    {32, "The specified dynamic-link library was not found."},
};

} // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    // The address and template text are shown as they are, never as markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAutoFillBackground(false);
    // Applies the normal link colour before any state is set.
    RefreshColour();
}

void CHyperLink::Bind(QLabel* label)
{
    // With a null label, or this control itself, only the link setup below is done.
    if (label != nullptr && label != this)
        TakePlaceOf(label);

    // Whichever of the address and the text is missing is taken from the other.
    if (m_strAddress.isEmpty())
        m_strAddress = text();
    if (text().isEmpty())
        setText(m_strAddress);

    // A widget always has a font here, so the link font is always made and fitting stays as set.
    m_fontLink = font();
    m_fontLink.setUnderline(HasStyle(kStyleUnderline));
    setFont(m_fontLink);
    FitToText();

    if (!HasStyle(kStyleNoHandCursor))
        setCursor(Qt::PointingHandCursor);
    setToolTip(PlainToolTip(m_strAddress));
    setMouseTracking(true);
    // From here on, SetLinkAddress refits the control and updates the tooltip. Before this it only
    // stores the address.
    m_bBound = true;
}

void CHyperLink::TakePlaceOf(QLabel* label)
{
    QWidget* parent = label->parentWidget();
    // Read before the label is hidden, so the link shows only if the label did.
    const bool visible = !label->isHidden();
    setParent(parent);
    setObjectName(label->objectName());
    setGeometry(label->geometry());
    setText(label->text());
    setFont(label->font());
    setAlignment(label->alignment());
    setFrameStyle(label->frameStyle());
    setFocusPolicy(label->focusPolicy());
    setEnabled(label->isEnabled());
    if (parent != nullptr && parent->layout() != nullptr)
        delete parent->layout()->replaceWidget(label, this);
    label->hide();
    setVisible(visible);
}

// The shown text stays unchanged; only the address that is opened and the tooltip change.
void CHyperLink::SetLinkAddress(const QString& address)
{
    m_strAddress = address;
    if (!m_bBound)
        return;
    FitToText();
    setToolTip(PlainToolTip(m_strAddress));
    show();
}

void CHyperLink::SetLinkStyle(quint32 style)
{
    m_dwLinkStyle = style;
    RefreshColour();
}

// Precedence: hover (only with kStyleHoverColour), then focus (unless kStyleNoFocusColour), then
// visited, then normal.
COLORREF CHyperLink::CurrentTextColour() const
{
    if (m_bHover && HasStyle(kStyleHoverColour))
        return kHoverColour;
    if (m_bFocus && !HasStyle(kStyleNoFocusColour))
        return kFocusColour;
    if (m_bVisited)
        return kVisitedColour;
    return kNormalColour;
}

// For example, a control 200 wide with 120 pixels of text and AlignHCenter shrinks by 40 on each
// side, keeping its centre. AlignRight keeps the right edge; any other alignment keeps the left
// edge. The frame's width and height are added back at the end.
void CHyperLink::FitToText()
{
    if (!HasStyle(kStyleFitToText))
        return;
    QRect bounds = geometry();
    const int borderWidth = width() - contentsRect().width();
    const int borderHeight = height() - contentsRect().height();
    const QSize textSize = QFontMetrics(m_fontLink).size(0, text());

    const Qt::Alignment align = alignment();
    if (align & Qt::AlignVCenter) {
        const int shrink = (bounds.height() - textSize.height()) / 2;
        bounds.adjust(0, shrink, 0, -shrink);
    } else {
        bounds.setHeight(textSize.height());
    }
    if (align & Qt::AlignHCenter) {
        const int shrink = (bounds.width() - textSize.width()) / 2;
        bounds.adjust(shrink, 0, -shrink, 0);
    } else if (align & Qt::AlignRight) {
        bounds.setLeft(bounds.right() + 1 - textSize.width());
    } else {
        bounds.setWidth(textSize.width());
    }
    setGeometry(bounds.left(), bounds.top(), bounds.width() + borderWidth,
                bounds.height() + borderHeight);
}

int CHyperLink::OpenAddress(const QString& address)
{
    // Blocks until the launcher answers, so per BrowserLauncher it must not run on the GUI thread.
    return BrowserLauncher::OpenInBrowser(address);
}

QString CHyperLink::OpenErrorText(int resultCode)
{
    for (const SOpenError& error : kOpenErrors) {
        if (error.code == resultCode)
            return QString::fromLatin1(error.message);
    }
    return QStringLiteral("Unknown Error (%1) occurred.").arg(resultCode);
}

void CHyperLink::ShowOpenError(int resultCode, QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QStringLiteral("Can't open link:\n\n") + OpenErrorText(resultCode),
                    QMessageBox::Ok, parent);
    // The message is shown as plain text, so nothing in it is read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    SetHover(true);
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    SetHover(false);
    QLabel::leaveEvent(event);
}

// Bind turns on mouse tracking. A move outside the rectangle, as when the button is held while
// leaving, clears the hover state.
void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bHover)
        SetHover(true);
    else if (!rect().contains(event->position().toPoint()))
        SetHover(false);
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    if (HasStyle(kStyleFocusOnClick))
        setFocus(Qt::MouseFocusReason);
    // With kStyleOpenOnPress the link opens here, and the release handler skips it, so one click
    // opens once.
    if (HasStyle(kStyleOpenOnPress))
        OpenLink();
    // Set even when the control cannot take the focus, so that press and release still open.
    m_bFocus = true;
    RefreshColour();
    event->accept();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A press keeps the mouse until the release; letting go outside the link cancels the click.
    if (event->button() == Qt::LeftButton && m_bFocus && !HasStyle(kStyleOpenOnPress) &&
        rect().contains(event->position().toPoint())) {
        OpenLink();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        OpenLink();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CHyperLink::focusInEvent(QFocusEvent* event)
{
    m_bFocus = true;
    RefreshColour();
    QLabel::focusInEvent(event);
}

// Hover is cleared too, so a link that loses focus falls back to the visited or normal colour.
void CHyperLink::focusOutEvent(QFocusEvent* event)
{
    m_bHover = false;
    m_bFocus = false;
    RefreshColour();
    QLabel::focusOutEvent(event);
}

void CHyperLink::OpenLink()
{
    // Where the system's shell or the desktop may take its time, the code comes back to this
    // thread when it is there. Only when no handler could be started at all does the error box
    // name the shell's failure.
    BrowserLauncher::OpenInBrowserThen(m_strAddress, this, [this](int result) {
        if (result > kHighestFailureCode) {
            m_bVisited = true;
            RefreshColour();
            return;
        }
        QApplication::beep();
        ShowOpenError(result, this);
    });
}

void CHyperLink::SetHover(bool hover)
{
    // Returns early when nothing changed, so moves over the link do not refresh the colour each
    // time.
    if (m_bHover == hover)
        return;
    m_bHover = hover;
    RefreshColour();
}

void CHyperLink::RefreshColour()
{
    const QColor colour = FromColorRef(CurrentTextColour());
    // Returns early when the colour is unchanged, so setPalette is not called again for nothing.
    if (palette().color(QPalette::WindowText) == colour)
        return;
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, colour);
    setPalette(textPalette);
}
