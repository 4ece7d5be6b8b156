// Writes a stand-in firmware image as hex text: a chain of frames (16-bit big-endian body
// length, then the body) filling exactly the requested number of bytes, with frame lengths and
// bodies drawn from a generator seeded by the image id, so every build makes the same file.
//
// Usage: tarnwick_standin_image <output.hex> <image-bytes> <image-id>

#include "catalogue/FrameChain.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr int kShortestDrawnFrameBytes = 16;  // keeps every remainder large enough for one frame
constexpr uint64_t kBaseSeed = 0x5441524E57494B31ull;

// SplitMix64: tiny, and the same sequence on every compiler and library.
class CSplitMix {
public:
    explicit CSplitMix(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [low, high] for test data.
    int Between(int low, int high)
    {
        return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1));
    }

private:
    uint64_t m_state;
};

void AppendFrame(std::vector<uint8_t>& image, int frameBytes, CSplitMix& random)
{
    const int bodyBytes = frameBytes - kFrameHeaderBytes;
    image.push_back(static_cast<uint8_t>(bodyBytes >> 8));
    image.push_back(static_cast<uint8_t>(bodyBytes & 0xFF));
    for (int i = 0; i < bodyBytes; ++i)
        image.push_back(static_cast<uint8_t>(random.Next()));
}

// The first frame is a longest one, so every image has one; the rest are drawn at random,
// never leaving a remainder too small to be a frame of its own.
std::vector<uint8_t> MakeImage(int imageBytes, CSplitMix& random)
{
    std::vector<uint8_t> image;
    image.reserve(static_cast<size_t>(imageBytes));
    AppendFrame(image, kLongestFrameBytes, random);
    int remaining = imageBytes - kLongestFrameBytes;
    while (remaining > 0) {
        int frameBytes = remaining;
        if (remaining > kLongestFrameBytes) {
            const int largest = std::min(kLongestFrameBytes, remaining - kShortestDrawnFrameBytes);
            frameBytes = random.Between(kShortestDrawnFrameBytes, largest);
        }
        AppendFrame(image, frameBytes, random);
        remaining -= frameBytes;
    }
    return image;
}

bool ParseInt(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

int main(int argc, char** argv)
{
    int imageBytes = 0;
    int imageId = 0;
    if (argc != 4 || !ParseInt(argv[2], imageBytes) || !ParseInt(argv[3], imageId)) {
        std::fprintf(stderr, "usage: %s <output.hex> <image-bytes> <image-id>\n", argv[0]);
        return 2;
    }
    const int remainder = imageBytes - kLongestFrameBytes;
    if (remainder < 0 || (remainder > 0 && remainder < kShortestDrawnFrameBytes)) {
        std::fprintf(stderr, "%d bytes cannot hold a chain with a %d-byte frame\n", imageBytes,
                     kLongestFrameBytes);
        return 2;
    }

    CSplitMix random(kBaseSeed ^ static_cast<uint64_t>(imageId));
    const std::vector<uint8_t> image = MakeImage(imageBytes, random);

    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(image.size() * 2);
    for (uint8_t byte : image) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }

    // Written under a temporary name first, so an interrupted build never leaves a short image.
    const std::string output = argv[1];
    const std::string partial = output + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "cannot rename %s\n", partial.c_str());
        return 1;
    }
    return 0;
}
