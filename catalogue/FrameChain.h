#pragma once
#include <cstdint>

// An image is a chain of frames laid end to end from offset 0. Each frame starts with its body
// length, 16-bit big-endian, and the body follows. This is the one reader of that header: the
// image check at build time, the loader, the transfer and the simulator all go through it.
inline constexpr int kFrameHeaderBytes = 2;
// The longest frame (header included) the loggers take, and the longest in the carried images.
inline constexpr int kLongestFrameBytes = 532;
// The shortest frame that carries anything: a header and one byte of body.
inline constexpr int kShortestFrameBytes = kFrameHeaderBytes + 1;

// The length (header included) of the frame whose header bytes are `high`, `low`.
constexpr int FrameBytesFromHeader(uint8_t high, uint8_t low)
{
    return high * 256 + low + kFrameHeaderBytes;
}

// The length (header included) of the frame that starts at `pos` among the `size` bytes at
// `bytes`; 0 when `pos` is outside them or the header or the body would run past `size`. Reads
// nothing at or past `size`.
int FrameBytesAt(const uint8_t* bytes, int size, int pos);

// True when the frames laid end to end from offset 0 end exactly at `size`. Reads nothing at
// or past `size`. An empty image is not a chain.
bool IsExactFrameChain(const uint8_t* image, int size);

// The longest frame (header included) of an exact chain; 0 when the image is not one.
int LongestFrameInChain(const uint8_t* image, int size);

// The offset of the first frame that does not fit in `size` bytes (a header cut short or a body
// past the end); -1 when the chain ends exactly at `size`.
int FirstBrokenFrame(const uint8_t* image, int size);

// The frames that fit whole, counted from offset 0 up to the first that does not.
int CountWholeFrames(const uint8_t* image, int size);
