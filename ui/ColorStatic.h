#pragma once
#include "ui/Colour.h"

#include <QBrush>
#include <QLabel>

// A static text with its own text colour and background. The status panel, the model box and
// the notices are colour statics; the logger work changes their colours while it keeps the
// user-interface thread busy, so every change is painted before the call returns.
class CColorStatic : public QLabel {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    ~CColorStatic() override = default;

    void SetBackColour(COLORREF colour);
    void SetTextColour(COLORREF colour);

    COLORREF BackColour() const { return m_crBack; }
    COLORREF TextColour() const { return m_crText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_brush;
    COLORREF m_crBack;
    COLORREF m_crText = 0x000000;
};
