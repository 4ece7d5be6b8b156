#pragma once
#include <QColor>

#include <cstdint>

// A colour as 0x00BBGGRR, the layout every colour value of the window is written in.
using COLORREF = uint32_t;

inline QColor FromColorRef(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

inline COLORREF ToColorRef(const QColor& colour)
{
    return COLORREF(colour.red()) | (COLORREF(colour.green()) << 8) |
           (COLORREF(colour.blue()) << 16);
}
