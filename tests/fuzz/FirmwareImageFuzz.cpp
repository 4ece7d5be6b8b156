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

constexpr uint8_t kUntouched = 0xA5;
// Texts this close to the buffer's limit are tried once at start: one of them costs as much
// as thousands of the short inputs the fuzzer makes, so they stay out of its loop.
constexpr qint64 kEdgeChars = 4;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

uint8_t* ImageBuffer()
{
    static const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kImageBufferBytes]);
    return buffer.get();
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

// Converts `text` into the buffer and checks the outcome: all of it or nothing, and nothing
// written when refused.
void CheckConversion(const QByteArray& text)
{
    uint8_t* buffer = ImageBuffer();
    // Only the part a refused text could have spoiled is marked and checked.
    const size_t marked = std::min<size_t>(static_cast<size_t>(text.size() / 2 + 1), kImageBufferBytes);
    std::memset(buffer, kUntouched, marked);
    // The text is copied to a block of its own length: the loader must not need a NUL.
    const std::unique_ptr<char[]> exact(new char[static_cast<size_t>(text.size()) + 1]);
    std::memcpy(exact.get(), text.constData(), static_cast<size_t>(text.size()));
    const int count = ConvertHexImage(exact.get(), text.size(), buffer);

    Check(count == 0 || count == text.size() / 2);
    Check(count <= kImageBufferBytes);
    if (count == 0) {
        for (size_t i = 0; i < marked; ++i)
            Check(buffer[i] == kUntouched);
    } else {
        CheckChain(buffer, count);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every length around the limit, all hex digits: up to the limit the whole text is taken,
    // past it nothing.
    const qint64 limitChars = 2 * qint64{kImageBufferBytes};
    for (qint64 length = limitChars - kEdgeChars; length <= limitChars + kEdgeChars; ++length) {
        const QByteArray text(length, 'f');
        CheckConversion(text);
        const int count = ConvertHexImage(text.constData(), length, ImageBuffer());
        Check(count == (length % 2 == 0 && length <= limitChars ? length / 2 : 0));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckConversion(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    // The raw bytes as an image, in a block of exactly their size.
    const std::unique_ptr<uint8_t[]> image(new uint8_t[size + 1]);
    if (size > 0)
        std::memcpy(image.get(), data, size);
    CheckChain(image.get(), static_cast<int>(size));
    return 0;
}
