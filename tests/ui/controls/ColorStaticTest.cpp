/*
 * Checks that CColorStatic starts with the palette's Button colour behind black text, and that its
 * colour setters both report back and change the grabbed pixels.
 */
#include "ui/ColorStatic.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Scans every pixel, since where the glyphs land is not known in advance.
bool ImageContains(const QImage& image, COLORREF colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (ToColorRef(image.pixelColor(x, y)) == colour)
                return true;
        }
    }
    return false;
}

TEST(ColorStaticTest, StartsOnButtonFaceWithBlackText)
{
    CColorStatic panel;
    EXPECT_EQ(panel.BackColour(), ToColorRef(panel.palette().color(QPalette::Button)));
    EXPECT_EQ(panel.TextColour(), 0x000000u);
}

TEST(ColorStaticTest, ColoursReachThePixels)
{
    CColorStatic panel;
    // A large bold face with wide letters makes sure some pixels are drawn fully in the text
    // colour, not only blended at antialiased edges.
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPointSize(28);
    big.setBold(true);
    panel.setFont(big);
    panel.setText(QStringLiteral("MMMM"));
    panel.resize(300, 80);

    panel.SetBackColour(0xB4FFB4);
    panel.SetTextColour(0x00007F);
    EXPECT_EQ(panel.BackColour(), 0xB4FFB4u);
    EXPECT_EQ(panel.TextColour(), 0x00007Fu);

    const QImage image = panel.grab().toImage();
    // (2, 2) lies in the margin before the text, so it shows the background.
    EXPECT_EQ(ToColorRef(image.pixelColor(2, 2)), 0xB4FFB4u);
    EXPECT_TRUE(ImageContains(image, 0x00007F));

    // A second change must reach the next grab, so the colour is not fixed at the first paint.
    panel.SetBackColour(0xB4B4FF);
    EXPECT_EQ(ToColorRef(panel.grab().toImage().pixelColor(2, 2)), 0xB4B4FFu);
}

} // namespace
