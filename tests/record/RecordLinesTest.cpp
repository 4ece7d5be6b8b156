// The record file read back a line at a time, as `history` reads it: whole lines, the blank
// filling of a page passed over, a line no appender writes (longer than a page) passed over
// unread, and anything but a regular file refused.

#include "platform/AppendLine.h"
#include "platform/RecordLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What Next() gave, one entry per call until the end: the line, or "<too long>".
QStringList ReadAll(CRecordLines& lines)
{
    QStringList read;
    QByteArray line;
    for (CRecordLines::ELine kind; (kind = lines.Next(line)) != CRecordLines::ELine::End;)
        read << (kind == CRecordLines::ELine::TooLong ? QStringLiteral("<too long>") : QString::fromUtf8(line));
    return read;
}

struct SLinesCase {
    const char* name;
    QByteArray bytes;
    QStringList read;
};

void PrintTo(const SLinesCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordLines : public testing::TestWithParam<SLinesCase> {};

TEST_P(RecordLines, GivesWholeLinesAndPassesOverTheRest)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("updates.jsonl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(GetParam().bytes), GetParam().bytes.size());
    file.close();

    CRecordLines lines(path);
    ASSERT_EQ(lines.Status(), EFileRead::Read) << qPrintable(lines.Reason());
    EXPECT_EQ(ReadAll(lines), GetParam().read);
    EXPECT_EQ(lines.Status(), EFileRead::Read);
}

// The longest line an appender writes: a page, its line break included.
const QByteArray kPageLine = QByteArray(kRecordPageBytes - 1, 'x') + '\n';

INSTANTIATE_TEST_SUITE_P(
    Record, RecordLines,
    testing::Values(
        SLinesCase{"Empty", "", {}},
        SLinesCase{"Lines", "{\"a\":1}\n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}},
        SLinesCase{"PageFillingBetweenLines", "{\"a\":1}\n" + QByteArray(4000, ' ') + "\n{\"b\":2}\n",
                   {"{\"a\":1}", "{\"b\":2}"}},
        SLinesCase{"WindowsLineEnds", "{\"a\":1}\r\n{\"b\":2}\r\n", {"{\"a\":1}", "{\"b\":2}"}},
        SLinesCase{"LastLineWithoutItsBreak", "{\"a\":1}\n{\"b\":2}", {"{\"a\":1}", "{\"b\":2}"}},
        SLinesCase{"ALineOfAWholePage", kPageLine + "z\n", {QString::fromLatin1(kPageLine.trimmed()), "z"}},
        SLinesCase{"OneByteMoreThanAPage", "a\n" + QByteArray(kRecordPageBytes, 'x') + "\nb\n",
                   {"a", "<too long>", "b"}},
        SLinesCase{"ManyPagesLongInTheMiddle", "a\n" + QByteArray(40 * kRecordPageBytes + 7, 'x') + "\nb\n",
                   {"a", "<too long>", "b"}},
        SLinesCase{"ManyPagesLongAtTheEnd", "a\n" + QByteArray(3 * kRecordPageBytes, 'x'), {"a", "<too long>"}}),
    [](const testing::TestParamInfo<SLinesCase>& info) { return std::string(info.param.name); });

TEST(RecordLinesOpen, WhatIsNoRegularFileIsRefusedAndAMissingFileIsSaidSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir")));
    const struct {
        QString name;
        EFileRead status;
        QString reason;
    } cases[] = {
        {QStringLiteral("missing.jsonl"), EFileRead::Missing, QString()},
        {QStringLiteral("no/such/folder.jsonl"), EFileRead::Missing, QString()},
        {QStringLiteral("dir"), EFileRead::NotRegular, QStringLiteral("a directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CRecordLines lines(folder.filePath(c.name));
        EXPECT_EQ(lines.Status(), c.status);
        EXPECT_EQ(lines.Reason(), c.reason);
        QByteArray line;
        EXPECT_EQ(lines.Next(line), CRecordLines::ELine::End);
    }
}

} // namespace
