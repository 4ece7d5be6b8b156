#pragma once
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The lines of a record file (see AppendLine.h) one at a time, so that what is held in memory
// stays within a line however large the file has grown. The file is opened as
// OpenRegularFileForReading opens it: a link, FIFO, device or folder in its place is refused.
class CRecordLines {
public:
    enum class ELine {
        Line,    // `line` holds the next line that is not blank, without its line break
        TooLong, // a line longer than kRecordPageBytes, which no appender writes; its bytes are
                 // skipped, not kept
        End,     // no more lines; Status() says whether the file was read to its end
    };

    explicit CRecordLines(const QString& path);

    // Read once the file was opened, and Failed after a read error; else why it was not opened.
    EFileRead Status() const { return m_status; }
    const QString& Reason() const { return m_reason; }

    ELine Next(QByteArray& line);

private:
    QFile m_file;
    EFileRead m_status = EFileRead::Missing;
    QString m_reason;
};
