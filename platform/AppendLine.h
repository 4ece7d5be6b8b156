#pragma once
#include <QByteArray>
#include <QString>

// Appends one line to a record file with a single write(2) on a descriptor opened with
// O_APPEND, so earlier lines are never touched. The kernel copies a write into the file page by
// page and gives up between two pages when the process is being killed; so a line never
// crosses a page boundary of the file: when it would, the rest of the page is filled with
// blanks ending in a line break, in the same write. A kill can then cut off only blanks, and
// leaves the whole line or none of it. Readers skip blank lines. Appenders take turns under an
// exclusive flock(2). Lines longer than kRecordPageBytes are refused. The
// file is created readable by its owner only (with its folders), and a symbolic link, FIFO or
// device in its place is refused, never opened for writing. A short or interrupted write is
// reported as a failure and never completed by a second write, which could tear the line.
// `line` must end with its line break. False, with the reason in `error`, on any failure.
inline constexpr int kRecordPageBytes = 4096;

bool AppendWholeLine(const QString& path, const QByteArray& line, QString& error);
