/*
 * Validates the hex text of a firmware image and copies the checked text to the build output.
 * ImageTextFault trims one line end in place, then checks in turn the characters, the parity of
 * the digit count, the byte count against the expected size and the frame chain decoded from the
 * bytes, returning the first fault as a message or empty. CheckImageFile removes any old output,
 * reads the input whole, runs ImageTextFault and writes the trimmed text through a ".part" file
 * renamed into place.
 */
#include "ImageCheck.h"

#include "catalogue/FrameChain.h"
#include "catalogue/HexDigits.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::string Format(const char* format, auto... values)
{
    char text[160];
    // snprintf cuts a message longer than 159 characters instead of writing past the buffer.
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void TrimOneLineEnd(std::string& text)
{
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
}

} // namespace

std::string ImageTextFault(std::string& text, int expectedBytes)
{
    TrimOneLineEnd(text);
    if (text.empty())
        return "empty image";
    // Every character is checked before parity, so a stray character is reported by its offset
    // even when the length is also odd.
    for (size_t i = 0; i < text.size(); ++i) {
        if (HexDigitValue(text[i]) < 0) {
            return Format("character 0x%02X at text offset %zu is not a hex digit",
                          static_cast<unsigned>(static_cast<unsigned char>(text[i])), i);
        }
    }
    if (text.size() % 2 != 0)
        return Format("odd number of hex digits (%zu)", text.size());
    if (text.size() / 2 != static_cast<size_t>(expectedBytes)) {
        return Format("%zu bytes, but the model table gives %d", text.size() / 2, expectedBytes);
    }
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
    const int size = static_cast<int>(bytes.size());
    const int broken = FirstBrokenFrame(bytes.data(), size);
    if (broken >= 0)
        return Format("frame chain is not exact: the frame at byte offset %d runs past the end", broken);
    // A chain can be exact and still no image: one frame the size of the whole, or thousands of
    // frames with nothing in them.
    for (int pos = 0; pos < size;) {
        const int frameBytes = FrameBytesAt(bytes.data(), size, pos);
        // The walk only steps by lengths the chain check already found to end exactly at `size`,
        // and each one is checked against both bounds before it advances `pos`.
        if (frameBytes < kShortestFrameBytes)
            return Format("the frame at byte offset %d has no body", pos);
        if (frameBytes > kLongestFrameBytes) {
            return Format("the frame at byte offset %d is %d bytes long, more than the %d the loggers take",
                          pos, frameBytes, kLongestFrameBytes);
        }
        pos += frameBytes;
    }
    return {};
}

std::string CheckImageFile(const std::string& inputPath, int expectedBytes,
                           const std::string& outputPath)
{
    // Removing the output first means every failing return below leaves no output file.
    std::remove(outputPath.c_str());
    std::ifstream input(inputPath, std::ios::binary);
    if (!input)
        return inputPath + ": cannot be read";
    std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // Only bad() marks a read error here; reaching the end of the file is the normal way out.
    if (input.bad())
        return inputPath + ": cannot be read";
    const std::string fault = ImageTextFault(text, expectedBytes);
    if (!fault.empty())
        return inputPath + ": " + fault;

    // Written under a temporary name first, so an interrupted build never leaves a short image.
    const std::string partial = outputPath + ".part";
    {
        std::ofstream output(partial, std::ios::binary | std::ios::trunc);
        output.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The stream state after write reports a failed write; the block then closes the file
        // before the rename.
        if (!output)
            return outputPath + ": cannot be written";
    }
    if (std::rename(partial.c_str(), outputPath.c_str()) != 0)
        return outputPath + ": cannot be written";
    return {};
}
