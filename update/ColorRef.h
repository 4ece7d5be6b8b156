#pragma once
#include <cstdint>

// A colour as 0x00BBGGRR, the layout every colour value of the window is written in: the status
// palette of the logger work and every colour the widgets keep.
using COLORREF = uint32_t;
