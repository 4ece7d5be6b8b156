/*
 * Checks the logger model catalogue against fixed expectations. It covers lookup by numeric code,
 * the sixteen table entries, firmware image ids by model and connection mode, and the version-list
 * grid and online-file slots that map back to models. It also checks list labels, which add an
 * online version only when it is strictly above the carried one. Carried versions are compared as
 * floats parsed from the same text a logger writes, so equality rests on identical parsing rather
 * than on a tolerance.
 */
#include "catalogue/ModelTable.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// One expected lookup; version stays text and is parsed with QString::toFloat at the check, the
// same way logger replies are.
struct SLookupCase {
    int code;
    const char* name;
    const char* version; // as a logger or the online file would write it
    int known;
};

TEST(ModelTable, LookupGivesNameVersionAndKnownFlag)
{
    // Unknown codes cover the gaps in the table (0, 9, 14, 24, 28) as well as -1 and INT_MAX, and
    // all must give "Unknown", version 0 and known 0.
    const SLookupCase cases[] = {
        {6, "VK3550", "1.21", 1},   {7, "VK3400", "4.03", 1},   {8, "VK3100", "1.73", 1},
        {11, "PM7710Q", "1.03", 1}, {12, "VK3100B", "4.04", 1}, {13, "GRDX G", "3.04", 1},
        {15, "VK3550B", "4.04", 1}, {16, "GRDX C", "3.04", 1},  {17, "GWY", "2.18", 1},
        {18, "VK5200", "4.04", 1},  {19, "VKT300B", "4.03", 1}, {23, "VK3800", "4.2", 1},
        {25, "VK3600", "3.3", 1},   {26, "VK3650", "3.46", 1},  {27, "ZRA4800", "4.03", 1},
        {29, "VKARR", "4.19", 1},
        {0, "Unknown", "0", 0},     {9, "Unknown", "0", 0},     {14, "Unknown", "0", 0},
        {24, "Unknown", "0", 0},    {28, "Unknown", "0", 0},    {-1, "Unknown", "0", 0},
        {INT_MAX, "Unknown", "0", 0},
    };
    for (const SLookupCase& c : cases) {
        SCOPED_TRACE(c.code);
        // Name and flag start with stale values so the test proves the lookup overwrites both,
        // unknown codes included.
        QString name = QStringLiteral("stale");
        int known = 7;
        const float version = LookupLoggerModel(c.code, name, known);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(known, c.known);
        // Exact float equality: a logger's "3.3" must compare equal to the carried 3.30.
        EXPECT_EQ(version, QString::fromLatin1(c.version).toFloat());
    }
}

TEST(ModelTable, TableHoldsSixteenDistinctCodes)
{
    // Comparing addresses holds only if LoggerModels yields a view onto the table rather than a
    // copy; a duplicate code would make FindLoggerModel return the first entry for the second and
    // fail.
    const auto models = LoggerModels();
    ASSERT_EQ(models.size(), 16u);
    for (const SLoggerModel& model : models)
        EXPECT_EQ(FindLoggerModel(model.code), &model) << model.code;
}

struct SImageIdCase {
    int code;
    int useUsb;
    int expectedId;
};

TEST(ModelTable, ImageIdDependsOnModeAndModel)
{
    // In RS232 mode every code, unknown ones too, gets image 130; in USB mode the VK3100 (code 8)
    // and unknown codes get 0, meaning no image.
    const SImageIdCase cases[] = {
        {8, 0, 130},   {0, 0, 130},   {12, 0, 130},  {24, 0, 130}, // RS232 serves the VK3100 only
        {8, 1, 0},     {0, 1, 0},     {9, 1, 0},     {24, 1, 0},   // no image in USB mode
        {6, 1, 137},   {11, 1, 139},  {12, 1, 135},  {13, 1, 143},
        {16, 1, 142},  {23, 1, 145},  {25, 1, 165},  {29, 1, 161},
    };
    for (const SImageIdCase& c : cases) {
        EXPECT_EQ(FirmwareImageId(c.code, c.useUsb), c.expectedId)
            << "code " << c.code << " usb " << c.useUsb;
    }
}

TEST(ModelTable, VersionListCellsHoldTheirModels)
{
    // The grid uses short names, which can differ from lookup names: "GRDX_G" against "GRDX G",
    // "VK3ARR" against "VKARR".
    const char* const layout[kListRows][kListColumns] = {
        {"VK3100", "VK3100B"}, {"VK3400", "VK3550B"}, {"GRDX_G", "GRDX_C"}, {"VK5200", "GWY"},
        {"VKT300B", "VK3800"}, {"VK3650", "ZRA4800"}, {"VK3ARR", "VK3600"},
    };
    for (int row = 0; row < kListRows; ++row) {
        for (int column = 0; column < kListColumns; ++column) {
            const SLoggerModel* model = ModelInListCell(row, column);
            ASSERT_NE(model, nullptr) << row << "," << column;
            EXPECT_STREQ(model->shortName, layout[row][column]);
        }
    }
    // Cells one step past each edge, and a corner, must give nullptr instead of reading outside
    // the grid.
    const int outside[][2] = {{-1, 0}, {0, -1}, {0, 2}, {7, 0}, {-1, -1}};
    for (const auto& cell : outside)
        EXPECT_EQ(ModelInListCell(cell[0], cell[1]), nullptr) << cell[0] << "," << cell[1];

    // The VK3550 and the PM7710Q are kept but shown nowhere.
    for (int code : {6, 11}) {
        // A model that is kept but not listed has a null shortName and listRow -1.
        const SLoggerModel* model = FindLoggerModel(code);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->shortName, nullptr);
        EXPECT_EQ(model->listRow, -1);
    }
}

TEST(ModelTable, OnlineSlotsFollowTheVersionFileOrder)
{
    // Keys are in the version file's order, and each model's stored onlineSlot must equal its
    // position here.
    const char* const keys[kOnlineSlotCount] = {
        "Firmware_Version_VK3100",  "Firmware_Version_VK3100B", "Firmware_Version_VK3550",
        "Firmware_Version_VK3550B", "Firmware_Version_VK3400",  "Firmware_Version_PM7710Q",
        "Firmware_Version_GRDX_C",  "Firmware_Version_GRDX_G",  "Firmware_Version_VK5200",
        "Firmware_Version_GWY",     "Firmware_Version_VKT300B", "Firmware_Version_VK3800",
        "Firmware_Version_VK3650",  "Firmware_Version_ZRA4800", "Firmware_Version_VKARR",
        "Firmware_Version_VK3600",
    };
    for (int slot = 0; slot < kOnlineSlotCount; ++slot) {
        const SLoggerModel* model = ModelForOnlineSlot(slot);
        ASSERT_NE(model, nullptr) << slot;
        EXPECT_STREQ(model->onlineKey, keys[slot]);
        EXPECT_EQ(model->onlineSlot, slot);
    }
    // Both ends just outside the slot range give nullptr.
    EXPECT_EQ(ModelForOnlineSlot(-1), nullptr);
    EXPECT_EQ(ModelForOnlineSlot(kOnlineSlotCount), nullptr);
}

// online of zero or below means no version was read.
struct SLabelCase {
    int code;
    float online;
    const char* label;
};

TEST(ModelTable, ListLabelShowsOnlineVersionOnlyWhenStrictlyGreater)
{
    // A label is two spaces, the short name, four spaces and the carried version to two decimals.
    // A newer online version follows in parentheses, also to two decimals. For example, 4.041
    // exceeds 4.04, so "(4.04)" appears even though both print alike, and 4.2 exceeds 4.19, giving
    // "(4.20)". Code 6 has no short name and so gets an empty label.
    const SLabelCase cases[] = {
        {8, 0.0f, "  VK3100    1.73"},            // nothing read online
        {8, -1.0f, "  VK3100    1.73"},
        {12, 4.04f, "  VK3100B    4.04"},          // equal is not newer
        {12, 4.03f, "  VK3100B    4.04"},          // older is not newer
        {12, 4.041f, "  VK3100B    4.04 (4.04)"},  // newer, though both print alike
        {12, 4.05f, "  VK3100B    4.04 (4.05)"},
        {29, 4.2f, "  VK3ARR    4.19 (4.20)"},
        {17, 2.18f, "  GWY    2.18"},
        {13, 10.0f, "  GRDX_G    3.04 (10.00)"},
        {6, 9.0f, ""},                             // not listed: no label
    };
    for (const SLabelCase& c : cases) {
        const SLoggerModel* model = FindLoggerModel(c.code);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(ListLabel(*model, c.online), QString::fromLatin1(c.label))
            << "code " << c.code << " online " << c.online;
    }
}

// "3.3" and "4.2" parse to the same floats as the carried versions, so they are not newer; "4.21"
// is above 4.2 and counts as newer.
TEST(ModelTable, OnlineVersionParsedLikeTheCarriedOneIsNotNewer)
{
    // The version file writes "3.3" for the VK3600 and "4.2" for the VK3800.
    EXPECT_FALSE(IsNewerOnline(*FindLoggerModel(25), QStringLiteral("3.3").toFloat()));
    EXPECT_FALSE(IsNewerOnline(*FindLoggerModel(23), QStringLiteral("4.2").toFloat()));
    EXPECT_TRUE(IsNewerOnline(*FindLoggerModel(23), QStringLiteral("4.21").toFloat()));
}

} // namespace
