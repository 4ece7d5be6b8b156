/*
 * Keeps one table row per logger model and answers every lookup from it. Most lookups scan kModels
 * in table order and return pointers into it, which live for the whole program. IdentityTests and
 * UsbNamePatterns build their ordered lists once, on their first call, into function-local statics
 * and hand out spans over them. VariantByRegister26 settles the variants that share an identity
 * mark after identification has found it.
 */
#include "catalogue/ModelTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Stored in listRow and listColumn; ModelInListCell rejects negative cells, so an unlisted row is
// never found.
constexpr int kNotListed = -1;
// A usbName.order of this value makes MakeUsbNamePatterns skip the row.
constexpr int kNoUsbPattern = 0;

// One row per model: what the updater carries and lists for it, how identification knows it
// from its identity line, how discovery knows its USB interface by name, and what the simulator
// plays for it. Adding or updating a model means editing its row here and adding its image (to
// the image list of the catalogue's build). The order columns keep the more specific mark or
// name ahead of one it contains (VK3550B before VK3550, VKT300B before TILT LOGGER).
constexpr std::array<SLoggerModel, 16> kModels{{
    {6, "VK3550", 1.21f, 137, kNotListed, kNotListed, nullptr, "Firmware_Version_VK3550", 2,
     {4, {"LOGGER VK3550", nullptr}, nullptr},
     {2, {"VK3550", "MULTICHANNEL", "LOGGER"}, "VK3550"},
     {"LOGGER VK3550 MULTICHANNEL", "VK3550 Multichannel Logger", nullptr}},
    {7, "VK3400", 4.03f, 136, 1, 0, "VK3400", "Firmware_Version_VK3400", 4,
     {7, {"LOGGER VK3400", nullptr}, nullptr},
     {3, {"VK3400", "USB", "UART"}, "VK3400"},
     {"LOGGER VK3400", "VK3400 USB UART", nullptr}},
    {8, "VK3100", 1.73f, 0, 0, 0, "VK3100", "Firmware_Version_VK3100", 0,
     {2, {"VK3100", nullptr}, nullptr},
     {5, {"VK3100", "USB", "UART"}, "VK3100"},
     {"VW VK3100", nullptr, nullptr}},
    {11, "PM7710Q", 1.03f, 139, kNotListed, kNotListed, nullptr, "Firmware_Version_PM7710Q", 5,
     {6, {"TILT LOGGER", nullptr}, nullptr},
     {6, {"PM7710Q", "USB", "UART"}, "PM7710Q"},
     {"TILT LOGGER PM7710Q", "PM7710Q USB UART", nullptr}},
    {12, "VK3100B", 4.04f, 135, 0, 1, "VK3100B", "Firmware_Version_VK3100B", 1,
     {1, {"LOGGER VK3100B", nullptr}, nullptr},
     {4, {"VK3100B", "USB", "UART"}, "VK3100B"},
     {"LOGGER VK3100B", "VK3100B USB UART", nullptr}},
    {13, "GRDX G", 3.04f, 143, 2, 0, "GRDX_G", "Firmware_Version_GRDX_G", 7,
     {8, {"GRDX EXTENSOMETER ARRAY LOGGER", "GRDX GRAPHING LOGGER"}, nullptr},
     {7, {"GRDX GRAPHING", "USB", "UART"}, "GRDX"},
     {"GRDX GRAPHING LOGGER", "GRDX Graphing USB UART", nullptr}},
    {15, "VK3550B", 4.04f, 138, 1, 1, "VK3550B", "Firmware_Version_VK3550B", 3,
     {3, {"LOGGER VK3550B", nullptr}, kAnyOtherRegister26},
     {1, {"VK3550B", "LOGGER", "USB"}, "VK3550B"},
     {"LOGGER VK3550B", "VK3550B Logger USB", "03"}},
    {16, "GRDX C", 3.04f, 142, 2, 1, "GRDX_C", "Firmware_Version_GRDX_C", 6,
     {9, {"GRDX CLOSURE STATION", nullptr}, nullptr},
     {8, {"GRDX", "USB", "UART"}, "GRDX"},
     {"GRDX CLOSURE STATION", "GRDX Closure USB UART", nullptr}},
    {17, "GWY", 2.18f, 141, 3, 1, "GWY", "Firmware_Version_GWY", 9,
     {12, {"ORVANE GWY NODE", nullptr}, nullptr},
     {9, {"GWY", "USB", "UART"}, "GWY"},
     {"ORVANE GWY NODE", "GWY USB UART", nullptr}},
    {18, "VK5200", 4.04f, 134, 3, 0, "VK5200", "Firmware_Version_VK5200", 8,
     {11, {"LOGGER VK5200", nullptr}, nullptr},
     {10, {"VK5200", "USB", "UART"}, "VK5200"},
     {"LOGGER VK5200", "VK5200 USB UART", nullptr}},
    {19, "VKT300B", 4.03f, 144, 4, 0, "VKT300B", "Firmware_Version_VKT300B", 10,
     {5, {"TILT LOGGER VKT300B", nullptr}, nullptr},
     {11, {"VKT300B", "USB", "UART"}, "VKT300B"},
     {"TILT LOGGER VKT300B", "VKT300B USB UART", nullptr}},
    {23, "VK3800", 4.20f, 145, 4, 1, "VK3800", "Firmware_Version_VK3800", 11,
     {10, {"LOGGER VK3800", nullptr}, nullptr},
     {12, {"VK3800", "USB", "UART"}, "VK3800"},
     {"LOGGER VK3800", "VK3800 USB UART", nullptr}},
    // Shows the VK3550B's identity and USB name; only its register 26 tells it apart.
    {25, "VK3600", 3.30f, 165, 6, 1, "VK3600", "Firmware_Version_VK3600", 15,
     {3, {"LOGGER VK3550B", nullptr}, "02"},
     {kNoUsbPattern, {nullptr, nullptr, nullptr}, nullptr},
     {"LOGGER VK3550B", "VK3550B Logger USB", "02"}},
    {26, "VK3650", 3.46f, 152, 5, 0, "VK3650", "Firmware_Version_VK3650", 12,
     {13, {"VK3650", nullptr}, nullptr},
     {14, {"VK3650", "USB", "UART"}, "VK3650"},
     {"LOGGER VK3650", "VK3650 USB UART", nullptr}},
    {27, "ZRA4800", 4.03f, 153, 5, 1, "ZRA4800", "Firmware_Version_ZRA4800", 13,
     {14, {"ACOUSTIC", nullptr}, nullptr},
     {15, {"ZRA4800", "USB", "UART"}, "ZRA4800"},
     {"ACOUSTIC LOGGER ZRA4800", "ZRA4800 USB UART", nullptr}},
    {29, "VKARR", 4.19f, 161, 6, 0, "VK3ARR", "Firmware_Version_VKARR", 14,
     {15, {"SHAPE", nullptr}, nullptr},
     {16, {"VKARR", "USB", "UART"}, "VK3ARR"},
     {"SHAPE ARRAY LOGGER VKARR", "VKARR USB UART", nullptr}},
}};

// A USB interface that discovery names although no model row belongs to it; the identity
// exchange of detection replaces its code.
constexpr int kVk3330UsbOrder = 13;
// Code 24 has no row in kModels, so FindLoggerModel(24) gives nullptr; no row uses order 13.
constexpr SUsbNamePattern kVk3330UsbPattern{{"VK3330", "USB", "UART"}, 24, "VK3330"};

// Gathers each non-null mark with its row's order and mark index, sorts on those, then keeps only
// the first test of each mark text. The order puts a mark that contains another first: "LOGGER
// VK3100B" (1) precedes "VK3100" (2), and "LOGGER VK3550B" (3) precedes "LOGGER VK3550" (4).
std::vector<SIdentityTest> MakeIdentityTests()
{
    struct SRanked {
        int order;
        int markIndex;
        SIdentityTest test;
    };
    std::vector<SRanked> ranked;
    for (const SLoggerModel& model : kModels) {
        for (int i = 0; i < int(model.identify.marks.size()); ++i) {
            if (model.identify.marks[i] != nullptr)
                ranked.push_back({model.identify.order, i, {model.identify.marks[i], &model}});
        }
    }
    // Equal order and index keep table order, so the "LOGGER VK3550B" mark shared by VK3550B and
    // VK3600 (both order 3) is tested for the VK3550B row.
    std::stable_sort(ranked.begin(), ranked.end(), [](const SRanked& a, const SRanked& b) {
        return a.order != b.order ? a.order < b.order : a.markIndex < b.markIndex;
    });
    // Variants share their mark: it is tested once, for the first of them.
    std::vector<SIdentityTest> tests;
    for (const SRanked& r : ranked) {
        const bool seen = std::any_of(tests.begin(), tests.end(), [&r](const SIdentityTest& t) {
            return std::strcmp(t.mark, r.test.mark) == 0;
        });
        // Marks are compared by content, not by pointer, so equal literals in two rows count as
        // one.
        if (!seen)
            tests.push_back(r.test);
    }
    return tests;
}

std::vector<SUsbNamePattern> MakeUsbNamePatterns()
{
    // The VK3330 pattern is seeded first, and every row with a non-zero order adds its words under
    // its own code. Sorting on the order alone puts VK3550B (1) before VK3400 (3), VK3100B (4)
    // before VK3100 (5), and "GRDX GRAPHING" (7) before the bare "GRDX" (8).
    std::vector<std::pair<int, SUsbNamePattern>> ranked{{kVk3330UsbOrder, kVk3330UsbPattern}};
    for (const SLoggerModel& model : kModels) {
        if (model.usbName.order != kNoUsbPattern)
            ranked.push_back({model.usbName.order,
                              {model.usbName.words, model.code, model.usbName.modelName}});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SUsbNamePattern> patterns;
    for (const auto& r : ranked)
        patterns.push_back(r.second);
    return patterns;
}

} // namespace

std::span<const SLoggerModel> LoggerModels()
{
    return kModels;
}

std::span<const SIdentityTest> IdentityTests()
{
    // Built on the first call only; the language runs this initialisation once even with several
    // threads, and the span stays valid for the rest of the program.
    static const std::vector<SIdentityTest> tests = MakeIdentityTests();
    return tests;
}

// Only rows whose register26 is set and whose marks include mark take part. An exact reading match
// returns at once, while the catch-all row is remembered and returned when none matches. For
// "LOGGER VK3550B", "02" gives VK3600 (25) and "03" or any other text gives VK3550B (15). A mark
// that no such row shares, such as "LOGGER VK3550", gives nullptr.
const SLoggerModel* VariantByRegister26(const char* mark, const QString& reading)
{
    const SLoggerModel* otherReading = nullptr;
    for (const SLoggerModel& model : kModels) {
        const SIdentityMarks& id = model.identify;
        const bool sharesMark = id.register26 != nullptr &&
            std::any_of(id.marks.begin(), id.marks.end(), [mark](const char* m) {
                return m != nullptr && std::strcmp(m, mark) == 0;
            });
        if (!sharesMark)
            continue;
        // The catch-all marker is recognised by its text, not by its address. Any other reading
        // must equal the stored text exactly, so a reading with extra blanks falls to the
        // catch-all.
        if (std::strcmp(id.register26, kAnyOtherRegister26) == 0)
            otherReading = &model;
        else if (reading == QLatin1String(id.register26))
            return &model;
    }
    return otherReading;
}

std::span<const SUsbNamePattern> UsbNamePatterns()
{
    static const std::vector<SUsbNamePattern> patterns = MakeUsbNamePatterns();
    return patterns;
}

// Codes are distinct in the table, so the first match is the only one.
const SLoggerModel* FindLoggerModel(int code)
{
    for (const SLoggerModel& model : kModels) {
        if (model.code == code)
            return &model;
    }
    return nullptr;
}

// Each of the 7 x 2 cells holds one listed row: (0, 0) gives VK3100 and (6, 1) gives VK3600.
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

// Slots 0 to 15 each belong to exactly one row; slot 15, for example, gives VK3600.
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
    // Both outputs are written on every path, so earlier values in them never survive.
    if (model == nullptr) {
        strModelName = QStringLiteral("Unknown");
        bModelKnown = 0;
        return 0.0f;
    }
    strModelName = QString::fromLatin1(model->displayName);
    bModelKnown = 1;
    // Code 7, for example, gives "VK3400", known 1 and 4.03.
    return model->carriedVersion;
}

int FirmwareImageId(int code, int bUseUSBPort)
{
    // Any zero flag selects RS232, even for a code outside the table.
    if (bUseUSBPort == 0)
        return kRs232ImageId;
    const SLoggerModel* model = FindLoggerModel(code);
    // Code 29 gives 161, while code 8 (VK3100) gives 0, so nothing is loaded for it over USB.
    return model != nullptr ? model->usbImageId : 0;
}

bool IsNewerOnline(const SLoggerModel& model, float onlineVersion)
{
    // Equal versions are not newer, so 4.04 online against 4.04 carried lists no bracket.
    return onlineVersion > model.carriedVersion;
}

QString ListLabel(const SLoggerModel& model, float onlineVersion)
{
    // VK3550 and PM7710Q are the rows without a short name.
    if (model.shortName == nullptr)
        return {};
    // The decision is made on the floats, not on the printed text: 4.041 online against 4.04
    // carried shows both numbers even though they print alike.
    if (IsNewerOnline(model, onlineVersion)) {
        // VK3400 with 4.10 online prints "  VK3400    4.03 (4.10)".
        return QString::asprintf("  %s    %.2f (%.2f)", model.shortName,
                                 double(model.carriedVersion), double(onlineVersion));
    }
    return QString::asprintf("  %s    %.2f", model.shortName, double(model.carriedVersion));
}
