#include "update/ServiceRecordTable.h"

#include "platform/PrintableText.h"

#include <QDateTime>
#include <QStringList>

namespace {

// How a value is turned into a cell.
enum class ECell {
    Text,             // as stored: a string, a number, or yes/no
    Time,             // an ISO 8601 UTC time, to the second
    ResultAndFailure, // the result, with the failure word in brackets when there is one
};

struct SRecordColumn {
    const char* key;
    const char* heading;
    qsizetype width;      // the most characters a cell shows
    bool shownByDefault;  // in the table that fits 80 columns; else in the wide one only
    ECell cell;
};

// One row per column, in the order shown. The default columns and their separators take
// kDefaultTableWidth characters, which leaves the 80th column of a terminal free, so that a
// full line does not wrap on terminals that wrap at the margin.
constexpr SRecordColumn kColumns[] = {
    {"time", "Time (UTC)", 19, true, ECell::Time},
    {"front_end", "Front end", 9, false, ECell::Text},
    {"port", "Port", 6, true, ECell::Text},
    {"device", "Device", 32, false, ECell::Text},
    {"model", "Model", 7, true, ECell::Text},
    {"identity", "Identity", 40, false, ECell::Text},
    {"bootloader_version", "Bootloader", 10, false, ECell::Text},
    {"firmware_before", "Before", 6, true, ECell::Text},
    {"firmware_after", "After", 6, true, ECell::Text},
    {"result", "Result", 25, true, ECell::ResultAndFailure},
    {"verified", "Verified", 8, false, ECell::Text},
    {"verification", "Check found", 12, false, ECell::Text},
    {"left_in", "Left in", 40, false, ECell::Text},
    {"bytes_sent", "Bytes", 7, false, ECell::Text},
    {"frames_sent", "Frames", 6, false, ECell::Text},
    {"frames_acked", "Acked", 6, false, ECell::Text},
    {"seconds", "Seconds", 7, false, ECell::Text},
};

// Between two columns.
constexpr qsizetype kColumnGap = 2;
constexpr qsizetype kDefaultTableWidth = 79;

constexpr qsizetype TableWidth(bool wide)
{
    qsizetype width = 0;
    for (const SRecordColumn& column : kColumns)
        if (wide || column.shownByDefault)
            width += (width > 0 ? kColumnGap : 0) + column.width;
    return width;
}
static_assert(TableWidth(false) == kDefaultTableWidth, "the default table fits 80 columns");

QString ValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    default:
        return {}; // null, missing, or an array or object that no writer puts there
    }
}

QString CellText(const SRecordColumn& column, const QJsonObject& record)
{
    const QJsonValue value = record.value(QLatin1String(column.key));
    switch (column.cell) {
    case ECell::Time: {
        const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : ValueText(value);
    }
    case ECell::ResultAndFailure: {
        const QString failure = ValueText(record.value(QStringLiteral("failure")));
        const QString result = ValueText(value);
        return failure.isEmpty() ? result : QStringLiteral("%1 (%2)").arg(result, failure);
    }
    case ECell::Text:
        break;
    }
    return ValueText(value);
}

// The cells of one line, each cut to its column's width and padded to it.
QString Line(const QStringList& cells, bool wide)
{
    QString line;
    qsizetype index = 0;
    for (const SRecordColumn& column : kColumns) {
        if (!wide && !column.shownByDefault)
            continue;
        if (index > 0)
            line += QString(kColumnGap, QLatin1Char(' '));
        line += PrintableText(cells[index++], column.width).leftJustified(column.width);
    }
    // The padding of the last cells would only leave blanks at the end of the line.
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

} // namespace

QString RecordTableHeading(bool wide)
{
    QStringList cells;
    for (const SRecordColumn& column : kColumns)
        if (wide || column.shownByDefault)
            cells << QLatin1String(column.heading);
    return Line(cells, wide);
}

QString RecordTableRow(const QJsonObject& record, bool wide)
{
    QStringList cells;
    for (const SRecordColumn& column : kColumns)
        if (wide || column.shownByDefault)
            cells << CellText(column, record);
    return Line(cells, wide);
}

bool RecordMatches(const QJsonObject& record, const SRecordFilter& filter)
{
    if (filter.comNumber > 0 &&
        record.value(QStringLiteral("port")).toString().compare(QStringLiteral("COM%1").arg(filter.comNumber),
                                                                Qt::CaseInsensitive) != 0)
        return false;
    return filter.model.isEmpty() ||
           record.value(QStringLiteral("model")).toString().compare(filter.model, Qt::CaseInsensitive) == 0;
}
