#pragma once
#include "ui/Colour.h"

#include <QFont>
#include <QLabel>
#include <QString>

// A static text turned into a web link: underlined, coloured by its state, with a hand cursor
// and a tooltip showing its address (always as plain text); a click or the space key opens the address in the browser.
class CHyperLink : public QLabel {
    Q_OBJECT
public:
    static constexpr quint32 kStyleUnderline = 0x01;
    static constexpr quint32 kStyleHoverColour = 0x02;
    static constexpr quint32 kStyleFitToText = 0x04;
    static constexpr quint32 kStyleOpenOnPress = 0x08;
    static constexpr quint32 kStyleFocusOnClick = 0x10;
    static constexpr quint32 kStyleNoHandCursor = 0x20;
    static constexpr quint32 kStyleNoFocusColour = 0x40;
    static constexpr quint32 kDefaultLinkStyle =
        kStyleUnderline | kStyleFitToText | kStyleFocusOnClick;

    static constexpr COLORREF kHoverColour = 0x0000FF;
    static constexpr COLORREF kFocusColour = 0x808000;
    static constexpr COLORREF kVisitedColour = 0x800080;
    static constexpr COLORREF kNormalColour = 0xFF0000;

    explicit CHyperLink(QWidget* parent = nullptr);
    ~CHyperLink() override = default;

    // Makes this the link shown in place of `label`, taking over its parent, place, text, font,
    // alignment and frame; the label is hidden and left to its owner. With no label, this widget
    // itself (for instance promoted in a form) becomes the link.
    void Bind(QLabel* label = nullptr);
    bool IsBound() const { return m_bBound; }

    // The shown text stays as it is; only the address, the tooltip and the size change.
    void SetLinkAddress(const QString& address);
    QString LinkAddress() const { return m_strAddress; }

    quint32 LinkStyle() const { return m_dwLinkStyle; }
    void SetLinkStyle(quint32 style);

    bool IsHovering() const { return m_bHover; }
    bool HasLinkFocus() const { return m_bFocus; }
    bool IsVisited() const { return m_bVisited; }
    COLORREF CurrentTextColour() const;
    const QFont& LinkFont() const { return m_fontLink; }

    // Resizes the control to its text when the fit-to-text style is set, keeping it where its
    // alignment anchors it.
    void FitToText();

    // Opens `address` in the browser without waiting for the browser; above 32 means success.
    // Only web addresses (IsWebAddress) are opened. When the URL handler cannot be started, the
    // registered HTML program is started in its place, and then that counts as success. Finding
    // that program may wait for the desktop's answer: not on the GUI thread (a click opens
    // through BrowserLauncher::OpenInBrowserThen instead).
    static int OpenAddress(const QString& address);
    static QString OpenErrorText(int resultCode);
    static void ShowOpenError(int resultCode, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void TakePlaceOf(QLabel* label);
    void OpenLink();
    void SetHover(bool hover);
    void RefreshColour();
    bool HasStyle(quint32 bit) const { return (m_dwLinkStyle & bit) != 0; }

    bool m_bFocus = false;
    bool m_bHover = false;
    bool m_bVisited = false;
    quint32 m_dwLinkStyle = kDefaultLinkStyle;
    QString m_strAddress;
    QFont m_fontLink;
    bool m_bBound = false;
};
