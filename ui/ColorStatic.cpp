#include "ui/ColorStatic.h"

#include <QPainter>
#include <QPalette>

CColorStatic::CColorStatic(QWidget* parent)
    : QLabel(parent), m_crBack(ToColorRef(palette().color(QPalette::Button)))
{
    m_brush = QBrush(FromColorRef(m_crBack));
    // Status texts carry what loggers and files say; they are shown as written, never as markup.
    setTextFormat(Qt::PlainText);
    SetTextColour(m_crText);
}

void CColorStatic::SetBackColour(COLORREF colour)
{
    m_crBack = colour;
    m_brush = QBrush(FromColorRef(colour));
    // repaint(), not update(): the caller usually goes on talking to a logger on this thread.
    repaint();
}

void CColorStatic::SetTextColour(COLORREF colour)
{
    m_crText = colour;
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, FromColorRef(colour));
    setPalette(textPalette);
    repaint();
}

void CColorStatic::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_brush);
    }
    QLabel::paintEvent(event);
}
