#pragma once
#include <string>

// The checks every embedded firmware image passes at build time, so that a release image that
// the loader would refuse, or whose frames the transfer could not walk, stops the build instead
// of ending every Download in the field in "Firmware image load error.".

// Checks the hex text of an image that must hold `expectedBytes` bytes: hex digits only, an even
// number of them, that many bytes, frames that chain exactly to the end, and each frame at
// least a header and one byte of body and at most the longest frame the loggers take. One
// trailing line end (LF or CRLF, as editors and build systems add) is trimmed from `text`
// first. Returns the fault, empty when the image is good.
std::string ImageTextFault(std::string& text, int expectedBytes);

// Reads the image at `inputPath`, checks it and writes the checked text to `outputPath`.
// Returns empty on success; otherwise "<inputPath>: <fault>", and `outputPath` is removed so
// that no earlier copy can stand in for the refused image.
std::string CheckImageFile(const std::string& inputPath, int expectedBytes,
                           const std::string& outputPath);
