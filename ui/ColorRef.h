#pragma once
#include <cstdint>

// A colour as 0x00BBGGRR, the layout every colour value of the window is written in.
using COLORREF = uint32_t;
