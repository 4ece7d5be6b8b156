/*
 * Converts between 0x00BBGGRR values and QColor; the top byte and any alpha are dropped.
 */
#pragma once
#include "ui/ColorRef.h"

#include <QColor>

inline QColor FromColorRef(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

inline COLORREF ToColorRef(const QColor& colour)
{
    return COLORREF(colour.red()) | (COLORREF(colour.green()) << 8) |
           (COLORREF(colour.blue()) << 16);
}
