/*
 * Checks CFontInfo, which keeps a face and a size in tenths of a point, scales the size when a
 * font is made and keeps the old font when a size is refused.
 */
#include "ui/FontInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(FontInfoTest, StartsAsEightPointArial)
{
    CFontInfo info;
    EXPECT_TRUE(info.IsCreated());
    EXPECT_EQ(info.Face(), "Arial");
    EXPECT_EQ(info.SizeTenths(), 80);
    EXPECT_DOUBLE_EQ(info.Font().pointSizeF(), 8.0);
}

TEST(FontInfoTest, MakeFontStoresTenthsOfAPoint)
{
    CFontInfo info;
    EXPECT_TRUE(info.MakeFont(QStringLiteral("Arial"), 12));
    EXPECT_EQ(info.SizeTenths(), 120);
    EXPECT_DOUBLE_EQ(info.Font().pointSizeF(), 12.0);
    EXPECT_EQ(info.Font().family(), "Arial");

    // Neither face nor size given: both stay, and the size is not scaled a second time.
    EXPECT_TRUE(info.MakeFont(QString(), 0));
    EXPECT_EQ(info.SizeTenths(), 120);
    EXPECT_EQ(info.Face(), "Arial");

    info.SetScale(1.25);
    // With scale 1.25, 10 points becomes 12.5, stored as 125 tenths.
    EXPECT_TRUE(info.MakeFont(QStringLiteral("DejaVu Sans"), 10));
    EXPECT_EQ(info.SizeTenths(), 125);
    EXPECT_EQ(info.Face(), "DejaVu Sans");
}

TEST(FontInfoTest, AbsurdSizeIsRefusedAndTheFontKept)
{
    CFontInfo info;
    info.MakeFont(QStringLiteral("Arial"), 10);
    // This size is refused with false, and the face, the size and the built font all stay as they
    // were.
    EXPECT_FALSE(info.MakeFont(QStringLiteral("Courier"), 2000000000));
    EXPECT_EQ(info.SizeTenths(), 100);
    EXPECT_EQ(info.Face(), "Arial");
    EXPECT_TRUE(info.IsCreated());
}

} // namespace
