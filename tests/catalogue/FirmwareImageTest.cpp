#include "catalogue/FirmwareImage.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kUntouched = 0xA5;

struct SCarriedImage {
    int id;
    int bytes;
};

const SCarriedImage kCarriedImages[] = {
    {130, 37416},  {134, 266856}, {135, 261508}, {136, 264788}, {137, 63044},  {138, 265324},
    {139, 57156},  {141, 117296}, {142, 109028}, {143, 109092}, {144, 260864}, {145, 269884},
    {152, 248860}, {153, 266608}, {161, 263672}, {165, 189156},
};

std::vector<uint8_t> FreshBuffer()
{
    return std::vector<uint8_t>(kImageBufferBytes, kUntouched);
}

bool IsUntouched(const std::vector<uint8_t>& buffer)
{
    return std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kUntouched; });
}

// Exactly the characters given, without a terminating NUL, so a read past the end is caught
// by the address sanitizer.
std::vector<char> TextOf(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

TEST(FirmwareImage, EveryCarriedImageIsUppercaseHexOfItsSizeAndAnExactChain)
{
    for (const SCarriedImage& image : kCarriedImages) {
        SCOPED_TRACE(image.id);
        QFile file(QStringLiteral(":/firmware/%1.hex").arg(image.id));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_EQ(text.size(), 2 * image.bytes);
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        }));

        const QByteArray bytes = CarriedImageBytes(image.id);
        ASSERT_EQ(bytes.size(), image.bytes);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        EXPECT_TRUE(IsExactFrameChain(data, image.bytes));
        EXPECT_EQ(LongestFrameInChain(data, image.bytes), kLongestFrameBytes);
    }
    EXPECT_TRUE(CarriedImageBytes(131).isEmpty());
    EXPECT_TRUE(CarriedImageBytes(0).isEmpty());
}

struct SLoadCase {
    int code;
    int useUsb;
    int expectedBytes;
};

TEST(FirmwareImage, LoadPicksImageByModeAndModel)
{
    const SLoadCase cases[] = {
        {0, 0, 37416},   {8, 0, 37416},  {23, 0, 37416}, // RS232: always the VK3100 image
        {23, 1, 269884}, {6, 1, 63044},  {25, 1, 189156},
        {8, 1, 0},       {0, 1, 0},      {14, 1, 0},     {24, 1, 0},
    };
    for (const SLoadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " usb " << c.useUsb);
        std::vector<uint8_t> buffer = FreshBuffer();
        const int loaded = LoadFirmwareImage(c.code, c.useUsb, buffer.data());
        EXPECT_EQ(loaded, c.expectedBytes);
        if (c.expectedBytes == 0) {
            EXPECT_TRUE(IsUntouched(buffer));
        }
    }
    EXPECT_EQ(LoadFirmwareImage(23, 1, nullptr), 0);
}

TEST(FirmwareImage, ShorterImageAfterLongerOverwritesOnlyTheStart)
{
    std::vector<uint8_t> buffer = FreshBuffer();
    ASSERT_EQ(LoadFirmwareImage(23, 1, buffer.data()), 269884);
    const std::vector<uint8_t> afterLonger = buffer;

    ASSERT_EQ(LoadFirmwareImage(8, 0, buffer.data()), 37416);
    const QByteArray rs232Image = CarriedImageBytes(130);
    EXPECT_EQ(std::memcmp(buffer.data(), rs232Image.constData(), 37416), 0);
    EXPECT_TRUE(std::equal(buffer.begin() + 37416, buffer.end(), afterLonger.begin() + 37416));
    EXPECT_EQ(buffer[269884], kUntouched);
}

TEST(FirmwareImage, ConvertsPairsOfHexDigits)
{
    std::vector<uint8_t> buffer = FreshBuffer();
    const std::vector<char> text = TextOf("0A1B");
    EXPECT_EQ(ConvertHexImage(text.data(), qint64(text.size()), buffer.data()), 2);
    EXPECT_EQ(buffer[0], 0x0A);
    EXPECT_EQ(buffer[1], 0x1B);
    EXPECT_EQ(buffer[2], kUntouched);

    const std::vector<char> mixed = TextOf("fF00e9");
    EXPECT_EQ(ConvertHexImage(mixed.data(), qint64(mixed.size()), buffer.data()), 3);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(buffer[2], 0xE9);
}

TEST(FirmwareImage, RefusedTextLeavesBufferUntouched)
{
    const std::string refused[] = {
        "0A1",             // odd length
        "0A1B2",           // odd length, valid pairs first
        "0A1G",            // not a hex digit at the end
        " A0B",            // whitespace that a lenient number parser would skip
        "+A0B",            // a sign
        "0x1B",            // a prefix
        "0A\r\n",          // a line break
        std::string("0A\0B", 4), // an embedded NUL
        "",                // nothing at all
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::vector<uint8_t> buffer = FreshBuffer();
        const std::vector<char> exact = TextOf(text);
        EXPECT_EQ(ConvertHexImage(exact.data(), qint64(exact.size()), buffer.data()), 0);
        EXPECT_TRUE(IsUntouched(buffer));
    }
}

TEST(FirmwareImage, ImageLargerThanTheBufferIsRefused)
{
    std::vector<uint8_t> buffer = FreshBuffer();
    const std::vector<char> tooLong(size_t(2) * (kImageBufferBytes + 1), '7');
    EXPECT_EQ(ConvertHexImage(tooLong.data(), qint64(tooLong.size()), buffer.data()), 0);
    EXPECT_TRUE(IsUntouched(buffer));

    // A full buffer is still accepted; the buffer is exactly its size, so a write past it shows.
    const std::vector<char> full(size_t(2) * kImageBufferBytes, '7');
    EXPECT_EQ(ConvertHexImage(full.data(), qint64(full.size()), buffer.data()), kImageBufferBytes);
    EXPECT_EQ(buffer.front(), 0x77);
    EXPECT_EQ(buffer.back(), 0x77);
}

struct SChainCase {
    const char* what;
    std::vector<uint8_t> image;
    int longestFrame; // 0: not an exact chain
};

std::vector<uint8_t> LongestFrameThen(std::vector<uint8_t> tail)
{
    std::vector<uint8_t> image;
    image.reserve(kLongestFrameBytes + tail.size());
    image.assign(kLongestFrameBytes, 0xEE);
    image[0] = 0x02; // body of 530 bytes
    image[1] = 0x12;
    for (uint8_t byte : tail)
        image.push_back(byte);
    return image;
}

TEST(FirmwareImage, FrameChainMustEndExactlyAtTheImageEnd)
{
    const SChainCase cases[] = {
        {"one frame", {0x00, 0x02, 0xAA, 0xBB}, 4},
        {"frame then empty frame", {0x00, 0x01, 0xAA, 0x00, 0x00}, 3},
        {"longest frame then short", LongestFrameThen({0x00, 0x01, 0x55}), 532},
        {"body cut short", {0x00, 0x02, 0xAA}, 0},
        {"header cut in half", {0x00, 0x02, 0xAA, 0xBB, 0x00}, 0},
        {"last frame runs past the end", LongestFrameThen({0x00, 0x05, 0x55}), 0},
        {"length far beyond the image", {0xFF, 0xFF, 0x00, 0x00}, 0},
        {"single byte", {0x00}, 0},
        {"empty image", {}, 0},
    };
    for (const SChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A heap copy of exactly the image's size, so a read past it is caught.
        const std::vector<uint8_t> image = c.image;
        const int size = int(image.size());
        EXPECT_EQ(LongestFrameInChain(image.data(), size), c.longestFrame);
        EXPECT_EQ(IsExactFrameChain(image.data(), size), c.longestFrame > 0);
    }
    EXPECT_FALSE(IsExactFrameChain(nullptr, 4));
}

// The reader every frame walk goes through, the transfer's included: it reads a frame only
// where its header and body lie inside the bytes it is given, wherever in them it starts.
TEST(FirmwareImage, FrameIsReadOnlyWhereItLiesWhollyInside)
{
    // 00 01 AA | 00 00 | 00 03 BB: a 3-byte frame, an empty one, then a body cut short.
    const std::vector<uint8_t> bytes{0x00, 0x01, 0xAA, 0x00, 0x00, 0x00, 0x03, 0xBB};
    const int size = int(bytes.size());
    const struct {
        int pos;
        int frameBytes;
    } cases[] = {
        {0, 3}, {3, 2},
        {1, 0}, // header 01 AA: a body of 426 bytes does not fit
        {5, 0}, {6, 0}, {7, 0}, {8, 0}, {-1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(FrameBytesAt(bytes.data(), size, c.pos), c.frameBytes);
    }
    EXPECT_EQ(FrameBytesAt(nullptr, size, 0), 0);
    EXPECT_EQ(FrameBytesFromHeader(0xFF, 0xFF), 65537);
    EXPECT_EQ(CountWholeFrames(bytes.data(), size), 2);
    EXPECT_EQ(FirstBrokenFrame(bytes.data(), size), 5);
}

} // namespace
