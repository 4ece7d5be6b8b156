#include "app/cli/HistoryCommand.h"

#include "app/cli/SystemIo.h"
#include "platform/RegularFile.h"
#include "platform/StatePaths.h"
#include "update/ServiceRecord.h"

namespace {

// The service record is read whole; a bench's years of downloads stay far below this.
constexpr qint64 kServiceRecordReadLimitBytes = 64 * 1024 * 1024;

} // namespace

int RunHistory(const SCliOptions& options, const SCliIo& io)
{
    const SFileRead read = ReadRegularFile(ServiceRecordPath(), kServiceRecordReadLimitBytes);
    if (read.status == EFileRead::Missing) {
        if (!options.json)
            WriteText(io.out, QStringLiteral("No downloads recorded yet.\n"));
        return kExitSuccess;
    }
    if (read.status != EFileRead::Read) {
        WriteText(io.err, QStringLiteral("tarnwick-cli: cannot read the service record %1: %2\n")
                              .arg(ServiceRecordPath(), read.reason));
        return kExitFailure;
    }
    QList<QByteArray> lines = read.bytes.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.trimmed().isEmpty(); });
    if (options.json) {
        for (const QByteArray& line : lines)
            WriteText(io.out, QString::fromUtf8(line.trimmed()) + QLatin1Char('\n'));
        return kExitSuccess;
    }
    WriteText(io.out, ServiceRecordTable(lines));
    return kExitSuccess;
}
