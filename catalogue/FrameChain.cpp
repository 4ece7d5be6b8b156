/*
 * Walks frame chains from offset 0. FrameBytesAt reads the header at one offset, and the other
 * functions step forward by its result.
 */
#include "catalogue/FrameChain.h"

int FrameBytesAt(const uint8_t* bytes, int size, int pos)
{
    // pos > size - 2 means the second header byte would lie past the end.
    if (bytes == nullptr || pos < 0 || size < kFrameHeaderBytes || pos > size - kFrameHeaderBytes)
        return 0;
    const int frameBytes = FrameBytesFromHeader(bytes[pos], bytes[pos + 1]);
    // Header bytes 0x01, 0x00 give 256 + 0 + 2 = 258, and that frame is refused if fewer than 258
    // bytes remain.
    return frameBytes <= size - pos ? frameBytes : 0;
}

int FirstBrokenFrame(const uint8_t* image, int size)
{
    int pos = 0;
    while (pos < size) {
        const int frameBytes = FrameBytesAt(image, size, pos);
        if (frameBytes == 0)
            return pos;
        pos += frameBytes;
    }
    return -1;
}

int CountWholeFrames(const uint8_t* image, int size)
{
    int frames = 0;
    int pos = 0;
    while (const int frameBytes = FrameBytesAt(image, size, pos)) {
        ++frames;
        pos += frameBytes;
    }
    return frames;
}

int LongestFrameInChain(const uint8_t* image, int size)
{
    if (image == nullptr || size <= 0)
        return 0;
    int longest = 0;
    for (int pos = 0; pos < size;) {
        const int frameBytes = FrameBytesAt(image, size, pos);
        // One frame that does not fit spoils the whole chain, so the longest frame seen so far is
        // dropped.
        if (frameBytes == 0)
            return 0;
        if (frameBytes > longest)
            longest = frameBytes;
        pos += frameBytes;
    }
    return longest;
}

bool IsExactFrameChain(const uint8_t* image, int size)
{
    return LongestFrameInChain(image, size) > 0;
}
