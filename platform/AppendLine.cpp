/*
 * Checks a record line before either system's append writes it: one whole line that fits within
 * one page.
 */
#include "platform/AppendLine.h"

bool IsRecordLine(const QByteArray& line, QString& error)
{
    if (line.isEmpty() || !line.endsWith('\n')) {
        error = QStringLiteral("not a whole line");
        return false;
    }
    // The size includes the line break, so a line of exactly 4096 bytes still passes.
    if (line.size() > kRecordPageBytes) {
        error = QStringLiteral("a line longer than %1 bytes").arg(kRecordPageBytes);
        return false;
    }
    return true;
}
