// The build-time check of embedded images, over small made-up image files: what it passes on
// (with a trailing line end trimmed) and what it refuses, naming the file and the fault.
#include "ImageCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SCheckCase {
    const char* title;
    QByteArray text;       // the file as given
    int expectedBytes;     // what the model table says
    const char* fault;     // after "<file>: "; nullptr: accepted
    QByteArray written;    // what the resource gets when accepted
};

void PrintTo(const SCheckCase& c, std::ostream* out)
{
    *out << c.title;
}

// Two frames: 3 bytes (body AA) and 4 bytes (body BBCC), 7 bytes in all.
const QByteArray kChain = "0001AA0002BBCC";

const SCheckCase kCases[] = {
    {"exact_chain", kChain, 7, nullptr, kChain},
    {"lower_case_digits", "0001aa0002bbcc", 7, nullptr, "0001aa0002bbcc"},
    {"trailing_lf_trimmed", kChain + "\n", 7, nullptr, kChain},
    {"trailing_crlf_trimmed", kChain + "\r\n", 7, nullptr, kChain},
    {"two_line_ends", kChain + "\n\n", 7, "character 0x0A at text offset 14 is not a hex digit", ""},
    {"lone_cr", kChain + "\r", 7, "character 0x0D at text offset 14 is not a hex digit", ""},
    {"line_end_inside", "0001AA\n0002BBCC", 7, "character 0x0A at text offset 6 is not a hex digit", ""},
    {"not_hex", "0001AG0002BBCC", 7, "character 0x47 at text offset 5 is not a hex digit", ""},
    {"odd_length", kChain + "0", 7, "odd number of hex digits (15)", ""},
    {"fewer_bytes_than_table", kChain, 8, "7 bytes, but the model table gives 8", ""},
    {"more_bytes_than_table", kChain + "00", 7, "8 bytes, but the model table gives 7", ""},
    {"body_past_end", "0001AA0003BBCC", 7,
     "frame chain is not exact: the frame at byte offset 3 runs past the end", ""},
    {"header_cut_short", "0004AABBCCDD00", 7,
     "frame chain is not exact: the frame at byte offset 6 runs past the end", ""},
    {"only_a_line_end", "\r\n", 7, "empty image", ""},
    {"empty", "", 7, "empty image", ""},
};

class ImageCheck : public ::testing::TestWithParam<SCheckCase> {};

TEST_P(ImageCheck, AcceptsExactImagesAndNamesFileAndFaultOtherwise)
{
    const SCheckCase& c = GetParam();
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("145.hex"));
    const QString output = dir.filePath(QStringLiteral("checked.hex"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(c.text), c.text.size());
    file.close();
    // A copy from an earlier build must not survive a refusal.
    QFile stale(output);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const std::string result =
        CheckImageFile(input.toStdString(), c.expectedBytes, output.toStdString());

    if (c.fault == nullptr) {
        EXPECT_EQ(result, "");
        QFile written(output);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.written);
    } else {
        EXPECT_EQ(result, input.toStdString() + ": " + c.fault);
        EXPECT_FALSE(QFile::exists(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ImageCheck, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(ImageCheckFile, MissingFileIsNamed)
{
    QTemporaryDir dir;
    const std::string input = dir.filePath(QStringLiteral("130.hex")).toStdString();
    EXPECT_EQ(CheckImageFile(input, 7, dir.filePath(QStringLiteral("out.hex")).toStdString()),
              input + ": cannot be read");
}

} // namespace
