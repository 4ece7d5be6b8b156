// Checks one firmware image before it is embedded and writes the checked text (a trailing line
// end trimmed) where the resource compiler takes it from. Any fault stops the build with a
// message naming the file and the fault.
//
// Usage: tarnwick_image_check <input.hex> <image-bytes> <output.hex>

#include "ImageCheck.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    int imageBytes = 0;
    const char* bytesArg = argc == 4 ? argv[2] : "";
    const auto parsed = std::from_chars(bytesArg, bytesArg + std::strlen(bytesArg), imageBytes);
    if (argc != 4 || parsed.ec != std::errc() || *parsed.ptr != '\0' || imageBytes <= 0) {
        std::fprintf(stderr, "usage: %s <input.hex> <image-bytes> <output.hex>\n", argv[0]);
        return 2;
    }
    const std::string fault = CheckImageFile(argv[1], imageBytes, argv[3]);
    if (!fault.empty()) {
        std::fprintf(stderr, "firmware image refused: %s\n", fault.c_str());
        return 1;
    }
    return 0;
}
