#include "sim/SimModels.h"

#include "catalogue/ModelTable.h"

#include <array>

namespace {

// The identities are chosen so that each model is told apart by its own marker and by no
// earlier one; the two variants sharing "LOGGER VK3550B" differ only in register 26.
constexpr std::array<SSimModelProfile, 16> kProfiles{{
    {6, "LOGGER VK3550 MULTICHANNEL", "VK3550 Multichannel Logger", nullptr},
    {7, "LOGGER VK3400", "VK3400 USB UART", nullptr},
    {8, "VW VK3100", nullptr, nullptr},
    {11, "TILT LOGGER PM7710Q", "PM7710Q USB UART", nullptr},
    {12, "LOGGER VK3100B", "VK3100B USB UART", nullptr},
    {13, "GRDX GRAPHING LOGGER", "GRDX Graphing USB UART", nullptr},
    {15, "LOGGER VK3550B", "VK3550B Logger USB", "03"},
    {16, "GRDX CLOSURE STATION", "GRDX Closure USB UART", nullptr},
    {17, "ORVANE GWY NODE", "GWY USB UART", nullptr},
    {18, "LOGGER VK5200", "VK5200 USB UART", nullptr},
    {19, "TILT LOGGER VKT300B", "VKT300B USB UART", nullptr},
    {23, "LOGGER VK3800", "VK3800 USB UART", nullptr},
    {25, "LOGGER VK3550B", "VK3550B Logger USB", "02"},
    {26, "LOGGER VK3650", "VK3650 USB UART", nullptr},
    {27, "ACOUSTIC LOGGER ZRA4800", "ZRA4800 USB UART", nullptr},
    {29, "SHAPE ARRAY LOGGER VKARR", "VKARR USB UART", nullptr},
}};

} // namespace

const SSimModelProfile* FindSimProfile(int code)
{
    for (const SSimModelProfile& profile : kProfiles) {
        if (profile.code == code)
            return &profile;
    }
    return nullptr;
}

int SimModelCodeByName(const QString& name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return 0;
    for (const SLoggerModel& model : LoggerModels()) {
        const bool byDisplay =
            wanted.compare(QLatin1String(model.displayName), Qt::CaseInsensitive) == 0;
        const bool byShort = model.shortName != nullptr &&
            wanted.compare(QLatin1String(model.shortName), Qt::CaseInsensitive) == 0;
        if (byDisplay || byShort)
            return model.code;
    }
    return 0;
}
