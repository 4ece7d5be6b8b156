/*
 * Prints the service record, one JSON object per line, filtered by port and model, as a table or
 * as JSON Lines. A missing file counts as an empty record, while a file that cannot be read is an
 * error. Lines too long or not parsing as objects are counted and reported once on the error
 * stream. A read that fails partway still fails the command, after the matching lines read so far
 * were printed.
 */
#include "app/cli/HistoryCommand.h"

#include "app/cli/SystemIo.h"
#include "platform/AppendLine.h"
#include "platform/PrintableText.h"
#include "platform/RecordLines.h"
#include "platform/StatePaths.h"
#include "update/ServiceRecordTable.h"

#include <QJsonDocument>

namespace {

void PrintLine(FILE* stream, const QString& text)
{
    WriteText(stream, PrintableLines(text) + QLatin1Char('\n'));
}

// The record in `line`; false for a line that is not a JSON object (a damaged line, a line in
// another encoding than UTF-8).
bool ParseRecord(const QByteArray& line, QJsonObject& record)
{
    // fromJson gives a null document for invalid input, so isObject rejects parse failures as well
    // as arrays and scalars.
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return false;
    record = document.object();
    return true;
}

// " for VK3400 on COM5", " for COM5", " for VK3400", or " yet" without a filter.
QString FilterText(const SRecordFilter& filter)
{
    // E.g. comNumber 5 and model "VK3400" give " for VK3400 on COM5"; a port of 0 or below is left
    // out.
    const QString port = filter.comNumber > 0 ? QStringLiteral("COM%1").arg(filter.comNumber) : QString();
    if (filter.model.isEmpty())
        return port.isEmpty() ? QStringLiteral(" yet") : QStringLiteral(" for ") + port;
    return QStringLiteral(" for ") + filter.model + (port.isEmpty() ? QString() : QStringLiteral(" on ") + port);
}

} // namespace

int RunHistory(const SCliOptions& options, const SCliIo& io)
{
    const SRecordFilter filter{options.port, options.historyModel};
    const QString nothingShown = QStringLiteral("No downloads recorded%1.").arg(FilterText(filter));
    const QString path = ServiceRecordPath();
    CRecordLines lines(path);
    // No file means nothing was downloaded yet: success, with the message only in text output so
    // JSON output stays empty.
    if (lines.Status() == EFileRead::Missing) {
        if (!options.json)
            PrintLine(io.out, nothingShown);
        return kExitSuccess;
    }
    if (lines.Status() != EFileRead::Read) {
        PrintLine(io.err, QStringLiteral("tarnwick-cli: cannot read the service record %1: %2")
                              .arg(PrintableText(path), lines.Reason()));
        return kExitFailure;
    }

    int shown = 0;
    int skipped = 0;
    QByteArray line;
    // Status is checked again after the loop, for a read that failed partway.
    for (CRecordLines::ELine kind; (kind = lines.Next(line)) != CRecordLines::ELine::End;) {
        QJsonObject record;
        if (kind == CRecordLines::ELine::TooLong || !ParseRecord(line, record)) {
            ++skipped;
            continue;
        }
        if (!RecordMatches(record, filter))
            continue;
        // Each line as a JSON writer makes it, whatever bytes the file held.
        if (options.json) {
            PrintLine(io.out, PrintableJsonLine(record));
        } else {
            // The heading comes just before the first matching row, so an empty result prints only
            // the "No downloads" line.
            if (shown == 0)
                PrintLine(io.out, RecordTableHeading(options.wide));
            PrintLine(io.out, RecordTableRow(record, options.wide));
        }
        ++shown;
    }
    if (skipped > 0)
        PrintLine(io.err, QStringLiteral("tarnwick-cli: %1 of the service record's lines skipped: no "
                                         "record in them (damaged, or longer than %2 bytes)")
                              .arg(skipped)
                              .arg(kRecordPageBytes));
    if (lines.Status() != EFileRead::Read) {
        PrintLine(io.err, QStringLiteral("tarnwick-cli: reading the service record %1 failed: %2")
                              .arg(PrintableText(path), lines.Reason()));
        return kExitFailure;
    }
    if (shown == 0 && !options.json)
        PrintLine(io.out, nothingShown);
    return kExitSuccess;
}
