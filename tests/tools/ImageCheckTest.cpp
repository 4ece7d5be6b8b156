// The build-time check of embedded images, over small made-up image files: what it passes on
// (with a trailing line end trimmed) and what it refuses, naming the file and the fault.
#include "ImageCheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// cmake -P reads two small files; a loaded machine still does that in well under this.
constexpr int kScriptDeadlineMs = 30000;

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
    // Exact chains that are no image: frames with nothing in them, or longer than a logger takes.
    {"empty_frames", "000000000000", 6, "the frame at byte offset 0 has no body", ""},
    {"empty_frame_between", "0001AA00000002BBCC", 9, "the frame at byte offset 3 has no body", ""},
    {"longest_frame", "0212" + QByteArray(2 * 530, 'E'), 532, nullptr, "0212" + QByteArray(2 * 530, 'E')},
    {"frame_past_the_longest", "0213" + QByteArray(2 * 531, 'E'), 533,
     "the frame at byte offset 0 is 533 bytes long, more than the 532 the loggers take", ""},
    {"one_frame_the_whole_image", "9226" + QByteArray(2 * 37414, '0'), 37416,
     "the frame at byte offset 0 is 37416 bytes long, more than the 532 the loggers take", ""},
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

struct SDigestCase {
    const char* title;
    QByteArray list;   // "{sum}" stands for the image's own SHA-256
    const char* fault; // after "firmware image refused: <file>: "; nullptr: accepted
};

void PrintTo(const SDigestCase& c, std::ostream* out)
{
    *out << c.title;
}

const QByteArray kReleaseImage = kChain + "\n";

const SDigestCase kDigestCases[] = {
    {"listed", "{sum}  145.hex\n", nullptr},
    {"listed_among_others_with_comments",
     "# release 1.25\n" + QByteArray(64, 'a') + "  130.hex\n{sum} *145.hex  # binary mode mark\n", nullptr},
    {"upper_case_digest", "{SUM}  145.hex\n", nullptr},
    {"corrupted_payload", QByteArray(64, '0') + "  145.hex\n", "SHA-256 {sum}, but the list {list} gives 0000"},
    {"not_listed", QByteArray(64, 'a') + "  130.hex\n", "not in the SHA-256 list {list}"},
    {"empty_list", "# no release yet\n", "not in the SHA-256 list {list}"},
    {"listed_twice", "{sum}  145.hex\n{sum}  145.hex\n", "the SHA-256 list {list} names 145.hex twice"},
};

class ImageDigest : public ::testing::TestWithParam<SDigestCase> {};

// The build's check of release images against the list kept in the tree, run as the build runs
// it.
TEST_P(ImageDigest, ReleaseImageMustHaveItsListedDigest)
{
#ifndef CMAKE_PROGRAM
    GTEST_SKIP() << "the digest check runs on the build machine, with its cmake";
#else
    const SDigestCase& c = GetParam();
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("145.hex"));
    const QString list = dir.filePath(QStringLiteral("firmware-sha256.txt"));
    QFile imageFile(image);
    ASSERT_TRUE(imageFile.open(QIODevice::WriteOnly));
    ASSERT_EQ(imageFile.write(kReleaseImage), kReleaseImage.size());
    imageFile.close();
    const QByteArray sum = QCryptographicHash::hash(kReleaseImage, QCryptographicHash::Sha256).toHex();
    QFile listFile(list);
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(QByteArray(c.list).replace("{sum}", sum).replace("{SUM}", sum.toUpper()));
    listFile.close();

    QProcess cmake;
    cmake.start(QString::fromUtf8(CMAKE_PROGRAM),
                {QStringLiteral("-DIMAGE=") + image, QStringLiteral("-DLIST=") + list,
                 QStringLiteral("-P"), QString::fromUtf8(DIGEST_SCRIPT)});
    ASSERT_TRUE(cmake.waitForFinished(kScriptDeadlineMs));
    const QString said = QString::fromLocal8Bit(cmake.readAllStandardError()).simplified();
    if (c.fault == nullptr) {
        EXPECT_EQ(cmake.exitCode(), 0) << said.toStdString();
        return;
    }
    EXPECT_NE(cmake.exitCode(), 0);
    const QString expected = QStringLiteral("firmware image refused: %1: %2")
                                 .arg(image, QString::fromLatin1(c.fault))
                                 .replace(QStringLiteral("{sum}"), QString::fromLatin1(sum))
                                 .replace(QStringLiteral("{list}"), list);
    EXPECT_TRUE(said.contains(expected)) << said.toStdString() << "\nwanted: " << expected.toStdString();
#endif
}

INSTANTIATE_TEST_SUITE_P(Lists, ImageDigest, ::testing::ValuesIn(kDigestCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(ImageCheckFile, MissingFileIsNamed)
{
    QTemporaryDir dir;
    const std::string input = dir.filePath(QStringLiteral("130.hex")).toStdString();
    EXPECT_EQ(CheckImageFile(input, 7, dir.filePath(QStringLiteral("out.hex")).toStdString()),
              input + ": cannot be read");
}

} // namespace
