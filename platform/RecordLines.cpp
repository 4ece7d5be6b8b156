#include "platform/RecordLines.h"

#include "platform/AppendLine.h"

#include <array>

namespace {

// The longest line an appender writes, line break included, and the terminating zero that
// readLine adds.
using LineBuffer = std::array<char, kRecordPageBytes + 1>;

} // namespace

CRecordLines::CRecordLines(const QString& path)
{
    const SReadOpen opened = OpenRegularFileForReading(path);
    m_status = opened.status;
    m_reason = opened.reason;
    if (opened.fd < 0)
        return;
    if (!m_file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        m_status = EFileRead::Failed;
        m_reason = m_file.errorString();
    }
}

CRecordLines::ELine CRecordLines::Next(QByteArray& line)
{
    if (m_status != EFileRead::Read)
        return ELine::End;
    LineBuffer buffer;
    for (;;) {
        // Stops after a line break, at the end of the file, or once the buffer is full.
        const qint64 count = m_file.readLine(buffer.data(), buffer.size());
        if (count <= 0) {
            if (m_file.error() != QFileDevice::NoError) {
                m_status = EFileRead::Failed;
                m_reason = m_file.errorString();
            }
            return ELine::End;
        }
        if (buffer[size_t(count) - 1] != '\n' && !m_file.atEnd()) {
            // Longer than any record line: the rest of it is passed over, never held.
            qint64 skipped = 0;
            while ((skipped = m_file.readLine(buffer.data(), buffer.size())) > 0 &&
                   buffer[size_t(skipped) - 1] != '\n') {
            }
            return ELine::TooLong;
        }
        line = QByteArray(buffer.data(), static_cast<qsizetype>(count)).trimmed();
        if (!line.isEmpty())
            return ELine::Line;
        // A blank line: the filling that keeps a record line within one page.
    }
}
