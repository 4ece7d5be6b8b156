#pragma once
#include <QByteArray>
#include <QString>

// Appends one line to a record file with a single write on a file opened for appending only,
// so earlier lines are never touched. A line never crosses a page boundary of the file: when it
// would, the rest of the page is filled with blanks ending in a line break, in the same write.
// Linux copies a write into the file page by page and gives up between two pages when the
// process is being killed; a kill can then cut off only blanks, and leaves the whole line or
// none of it. Readers skip blank lines. Appenders take turns under an exclusive lock (flock(2)
// on Linux, LockFileEx on Windows). Lines longer than kRecordPageBytes are refused. The file is
// created readable by its owner only, its missing folders open to the owner alone
// (MakePrivateFolders), and anything but a regular file in its place (a symbolic link or other
// reparse point, a FIFO, a device, a folder) is refused, never written. A short or interrupted
// write is reported as a failure and never completed by a second write, which could tear the
// line. `line` must end with its line break. False, with the reason in `error`, on any failure.
inline constexpr int kRecordPageBytes = 4096;

bool AppendWholeLine(const QString& path, const QByteArray& line, QString& error);

// Whether `line` may go into the record: one whole line (ending with its line break) of at most
// kRecordPageBytes. False, with the reason in `error`, otherwise. Both systems' appends check it.
bool IsRecordLine(const QByteArray& line, QString& error);
