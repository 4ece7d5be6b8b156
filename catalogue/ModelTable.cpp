#include "catalogue/ModelTable.h"

#include <array>

namespace {

constexpr int kNotListed = -1;

// One row per model. Adding or updating a model means editing this table and adding its image.
constexpr std::array<SLoggerModel, 16> kModels{{
    {6, "VK3550", 1.21f, 137, kNotListed, kNotListed, nullptr, "Firmware_Version_VK3550", 2},
    {7, "VK3400", 4.03f, 136, 1, 0, "VK3400", "Firmware_Version_VK3400", 4},
    {8, "VK3100", 1.73f, 0, 0, 0, "VK3100", "Firmware_Version_VK3100", 0},
    {11, "PM7710Q", 1.03f, 139, kNotListed, kNotListed, nullptr, "Firmware_Version_PM7710Q", 5},
    {12, "VK3100B", 4.04f, 135, 0, 1, "VK3100B", "Firmware_Version_VK3100B", 1},
    {13, "GRDX G", 3.04f, 143, 2, 0, "GRDX_G", "Firmware_Version_GRDX_G", 7},
    {15, "VK3550B", 4.04f, 138, 1, 1, "VK3550B", "Firmware_Version_VK3550B", 3},
    {16, "GRDX C", 3.04f, 142, 2, 1, "GRDX_C", "Firmware_Version_GRDX_C", 6},
    {17, "GWY", 2.18f, 141, 3, 1, "GWY", "Firmware_Version_GWY", 9},
    {18, "VK5200", 4.04f, 134, 3, 0, "VK5200", "Firmware_Version_VK5200", 8},
    {19, "VKT300B", 4.03f, 144, 4, 0, "VKT300B", "Firmware_Version_VKT300B", 10},
    {23, "VK3800", 4.20f, 145, 4, 1, "VK3800", "Firmware_Version_VK3800", 11},
    {25, "VK3600", 3.30f, 165, 6, 1, "VK3600", "Firmware_Version_VK3600", 15},
    {26, "VK3650", 3.46f, 152, 5, 0, "VK3650", "Firmware_Version_VK3650", 12},
    {27, "ZRA4800", 4.03f, 153, 5, 1, "ZRA4800", "Firmware_Version_ZRA4800", 13},
    {29, "VKARR", 4.19f, 161, 6, 0, "VK3ARR", "Firmware_Version_VKARR", 14},
}};

} // namespace

std::span<const SLoggerModel> LoggerModels()
{
    return kModels;
}

const SLoggerModel* FindLoggerModel(int code)
{
    for (const SLoggerModel& model : kModels) {
        if (model.code == code)
            return &model;
    }
    return nullptr;
}

const SLoggerModel* ModelInListCell(int row, int column)
{
    if (row < 0 || column < 0)
        return nullptr;
    for (const SLoggerModel& model : kModels) {
        if (model.listRow == row && model.listColumn == column)
            return &model;
    }
    return nullptr;
}

const SLoggerModel* ModelForOnlineSlot(int slot)
{
    for (const SLoggerModel& model : kModels) {
        if (model.onlineSlot == slot)
            return &model;
    }
    return nullptr;
}

float LookupLoggerModel(int code, QString& strModelName, int& bModelKnown)
{
    const SLoggerModel* model = FindLoggerModel(code);
    if (model == nullptr) {
        strModelName = QStringLiteral("Unknown");
        bModelKnown = 0;
        return 0.0f;
    }
    strModelName = QString::fromLatin1(model->displayName);
    bModelKnown = 1;
    return model->carriedVersion;
}

int FirmwareImageId(int code, int bUseUSBPort)
{
    if (bUseUSBPort == 0)
        return kRs232ImageId;
    const SLoggerModel* model = FindLoggerModel(code);
    return model != nullptr ? model->usbImageId : 0;
}

bool IsNewerOnline(const SLoggerModel& model, float onlineVersion)
{
    return onlineVersion > model.carriedVersion;
}

QString ListLabel(const SLoggerModel& model, float onlineVersion)
{
    if (model.shortName == nullptr)
        return {};
    // The decision is made on the floats, not on the printed text: 4.041 online against 4.04
    // carried shows both numbers even though they print alike.
    if (IsNewerOnline(model, onlineVersion)) {
        return QString::asprintf("  %s    %.2f (%.2f)", model.shortName,
                                 double(model.carriedVersion), double(onlineVersion));
    }
    return QString::asprintf("  %s    %.2f", model.shortName, double(model.carriedVersion));
}
