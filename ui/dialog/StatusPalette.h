#pragma once
#include "ui/ColorRef.h"
#include "update/DialogSurface.h"

// The status panel's palette.
inline constexpr COLORREF kWhite = 0xFFFFFF;
inline constexpr COLORREF kLightGreen = 0xB4FFB4;
inline constexpr COLORREF kLightRed = 0xB4B4FF;
inline constexpr COLORREF kBlackText = 0x000000;
inline constexpr COLORREF kDarkRedText = 0x00007F;

struct SStatusColours {
    COLORREF back;
    COLORREF text;
};

// How the window draws each kind of status. An image error keeps the neutral panel and writes
// in dark red, so it reads apart from a failure of the logger.
constexpr SStatusColours StatusColours(EStatusKind kind)
{
    switch (kind) {
    case EStatusKind::Success:
        return {kLightGreen, kBlackText};
    case EStatusKind::Failure:
    case EStatusKind::Attention:
        return {kLightRed, kBlackText};
    case EStatusKind::ImageError:
        return {kWhite, kDarkRedText};
    case EStatusKind::Working:
        break;
    }
    return {kWhite, kBlackText};
}
