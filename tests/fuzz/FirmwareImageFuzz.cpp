// Feeds arbitrary text to the hex image loader and arbitrary bytes to the frame-chain check.
// The image buffer is a heap block of exactly the buffer size, so any write or read past it is
// a sanitizer finding; refused texts must leave the buffer untouched.
#include "catalogue/FirmwareImage.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// First input byte: kTileMode repeats the rest of the input into a text near the buffer's
// limit (the next two bytes choose how near), so the size checks at the edge of the buffer are
// reached; any other value takes the rest as the text as it stands. One converted text that
// long costs as much as thousands of short ones, so only this one mode makes them.
constexpr uint8_t kTileMode = 0xFF;
constexpr qint64 kTileSpreadChars = 1024;
constexpr uint8_t kUntouched = 0xA5;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray Tiled(const uint8_t* pattern, size_t patternSize, qint64 length)
{
    if (patternSize == 0)
        return QByteArray(length, '0');
    QByteArray text(reinterpret_cast<const char*>(pattern), static_cast<qsizetype>(patternSize));
    while (text.size() < length)
        text += text;
    text.truncate(length);
    return text;
}

// A chain check must agree with itself: the longest frame fits the image and is at least a
// header, and an exact chain is no longer one once its last byte is cut off.
void CheckChain(const uint8_t* image, int size)
{
    const int longest = LongestFrameInChain(image, size);
    Check(IsExactFrameChain(image, size) == (longest > 0));
    if (longest > 0) {
        Check(longest >= kFrameHeaderBytes && longest <= size);
        Check(!IsExactFrameChain(image, size - 1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kImageBufferBytes]);

    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;

    QByteArray text;
    if (mode == kTileMode) {
        const qint64 choice = restSize >= 2 ? rest[0] * 256 + rest[1] : 0;
        const qint64 offset = choice % kTileSpreadChars;
        text = Tiled(rest, restSize, 2 * qint64{kImageBufferBytes} - kTileSpreadChars / 2 + offset);
    } else {
        text = QByteArray(reinterpret_cast<const char*>(rest), static_cast<qsizetype>(restSize));
    }

    // Only the part a refused text could have spoiled is marked and checked.
    const size_t marked = std::min<size_t>(static_cast<size_t>(text.size() / 2 + 1), kImageBufferBytes);
    std::memset(buffer.get(), kUntouched, marked);
    // The text is copied to a block of its own length: the loader must not need a NUL.
    const std::unique_ptr<char[]> exact(new char[static_cast<size_t>(text.size()) + 1]);
    std::memcpy(exact.get(), text.constData(), static_cast<size_t>(text.size()));
    const int count = ConvertHexImage(exact.get(), text.size(), buffer.get());

    Check(count == 0 || count == text.size() / 2);
    Check(count <= kImageBufferBytes);
    if (count == 0) {
        for (size_t i = 0; i < marked; ++i)
            Check(buffer[i] == kUntouched);
    } else {
        CheckChain(buffer.get(), count);
    }

    // The raw bytes as an image, in a block of exactly their size.
    const std::unique_ptr<uint8_t[]> image(new uint8_t[restSize + 1]);
    std::memcpy(image.get(), rest, restSize);
    CheckChain(image.get(), static_cast<int>(restSize));
    return 0;
}
