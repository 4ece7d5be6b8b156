#pragma once
#include <QJsonObject>
#include <QString>

// The service record as a table for a terminal, a row at a time, so that a record of any length
// is shown in bounded memory. Every column has a fixed width, which a longer value is cut to
// (ending in an ellipsis), so no line is longer than the widths of the columns shown and the
// gaps between them. By default the columns fit a terminal of 80 columns; `wide` adds the others. Values come from the record's keys as
// they are stored; a key that is missing, null or of an unknown kind shows blank, and a value
// never brings a control character to the terminal.

// The headings, without a line break.
QString RecordTableHeading(bool wide);

// One record's row, without a line break.
QString RecordTableRow(const QJsonObject& record, bool wide);

// Which records to show: those of one port and of one model, either or both.
struct SRecordFilter {
    int comNumber = 0; // 0: every port
    QString model;     // empty: every model; compared without regard to letter case
};

bool RecordMatches(const QJsonObject& record, const SRecordFilter& filter);
