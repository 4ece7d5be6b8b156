/*
 * Checks CProgressReport. FormatFigures turns bytes sent, size and elapsed time into one line of
 * percent, counts, rate and time left, while Update and Finish return the text to write for each
 * step. Off a terminal the text is whole lines, one for each new tenth of the transfer. On a
 * terminal each draw starts with a carriage return and clears the rest of the line, and Finish
 * ends that line once.
 */
#include "app/cli/ProgressReport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Builds figures with the first member true, as for a transfer still under way.
STransferFigures Figures(int sent, int size, uint32_t elapsedMs)
{
    return STransferFigures{true, sent, size, elapsedMs};
}

TEST(ProgressFigures, GiveRateAndTimeLeft)
{
    struct SCase {
        int sent, size;
        uint32_t elapsedMs;
        const char* expected;
    };
    // The rate is bytes per millisecond, shown as kB/s. For example, 6400 bytes in 1000 ms is 6.4
    // kB/s, and the 57600 bytes left take 9 s at that rate, shown 0:09. The percent is cut down,
    // not rounded: 1000 of 101000 is just under 1 % and shows 0%, and the 100000 bytes left at 1.0
    // kB/s give 1:40.
    const SCase cases[] = {
        {0, 63044, 0, "  0%  0 / 63044 bytes  -- kB/s  -:-- left"},
        {6400, 64000, 1000, " 10%  6400 / 64000 bytes  6.4 kB/s  0:09 left"},
        {32000, 64000, 500, " 50%  32000 / 64000 bytes  64.0 kB/s  0:01 left"},
        {1000, 101000, 1000, "  0%  1000 / 101000 bytes  1.0 kB/s  1:40 left"},
        {64000, 64000, 4000, "100%  64000 / 64000 bytes  16.0 kB/s  0:00 left"},
        // Bytes sent 0 after time has passed: no rate yet, no division by zero.
        {0, 64000, 3000, "  0%  0 / 64000 bytes  -- kB/s  -:-- left"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CProgressReport::FormatFigures(Figures(c.sent, c.size, c.elapsedMs)),
                  QString::fromLatin1(c.expected));
}

TEST(ProgressReport, OffATerminalWritesALineAtEachTenth)
{
    CProgressReport report(false);
    QString written;
    const int size = 1000;
    // Steps of 32 bytes from 0 to 992 make 32 updates. Only the ten that reach a new tenth (0% to
    // 99%) write a line, and Finish adds the 100% line, 11 in all.
    for (int sent = 0; sent < size; sent += 32)
        written += report.Update(Figures(sent, size, 100));
    written += report.Finish(Figures(size, size, 100));
    const QStringList lines = written.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11) << qPrintable(written);
    // Each line shows the first figures that reached its tenth.
    for (int tenth = 0; tenth <= 10; ++tenth)
        EXPECT_EQ(lines[tenth].section(QLatin1Char('%'), 0, 0).trimmed().toInt() / 10, tenth)
            << qPrintable(lines[tenth]);
    EXPECT_TRUE(lines[10].startsWith(QLatin1String("100%  1000 / 1000 bytes")));
    // Off a terminal nothing is redrawn in place.
    EXPECT_FALSE(written.contains(QLatin1Char('\r')));
}

TEST(ProgressReport, AFailedTransferEndsWithoutAnExtraLine)
{
    CProgressReport report(false);
    // 150 of 1000 is 15 %, a new tenth, so a line is written; 190 is still in that tenth, so
    // nothing is.
    EXPECT_FALSE(report.Update(Figures(150, 1000, 100)).isEmpty());
    EXPECT_TRUE(report.Update(Figures(190, 1000, 100)).isEmpty());
    // Finish with figures that only repeat the tenth already shown adds no line of its own.
    EXPECT_TRUE(report.Finish(Figures(190, 1000, 100)).isEmpty());
}

TEST(ProgressReport, OnATerminalRedrawsOneLineAndEndsIt)
{
    CProgressReport report(true);
    // Finish before any Update has no line to end, so it writes nothing.
    EXPECT_TRUE(report.Finish(Figures(0, 1000, 0)).isEmpty()); // nothing drawn yet
    const QString first = report.Update(Figures(0, 1000, 0));
    const QString second = report.Update(Figures(10, 1000, 100));
    EXPECT_TRUE(first.startsWith(QLatin1Char('\r')));
    EXPECT_TRUE(second.startsWith(QLatin1Char('\r')));
    EXPECT_FALSE(second.contains(QLatin1Char('\n')));
    // ESC [K erases to the end of the line, so a shorter redraw leaves no characters of a longer
    // one behind.
    EXPECT_TRUE(second.endsWith(QLatin1String("\x1b[K")));
    const QString last = report.Finish(Figures(1000, 1000, 1000));
    EXPECT_TRUE(last.startsWith(QLatin1String("\r100%  1000 / 1000 bytes")));
    EXPECT_TRUE(last.endsWith(QLatin1Char('\n')));
    // A second Finish writes nothing, since the line is already ended.
    EXPECT_TRUE(report.Finish(Figures(1000, 1000, 1000)).isEmpty());
}

} // namespace
