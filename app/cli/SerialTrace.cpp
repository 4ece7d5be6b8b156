/*
 * Records serial traffic as timestamped trace lines. CSerialTrace collects bytes into a pending
 * group and writes the group as one line when the direction, the millisecond or the 32-byte limit
 * changes. CTracingSerialDevice passes each call to the inner device and reports what moved and
 * the open and close events to a shared trace. TracingDeviceFactory wraps every device from
 * another factory this way, all writing into one trace.
 */
#include "app/cli/SerialTrace.h"

#include "app/cli/SystemIo.h"
#include "platform/ComPortNames.h"
#include "platform/PrintableText.h"
#include "platform/RegularFile.h"

#include <algorithm>

namespace {

// The bytes as the text column of a trace line shows them (see the header).
QByteArray ReadableBytes(const QByteArray& bytes)
{
    QByteArray text;
    // Only a starting size: escapes for CR, LF and backslash take two characters, so the text can
    // grow past it.
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        if (byte == '\r')
            text += "\\r";
        else if (byte == '\n')
            text += "\\n";
        else if (byte == '\\')
            text += "\\\\";
        else if (byte >= ' ' && byte <= '~')
            text += byte;
        else
            text += '.';
    }
    return text;
}

// "COM7 (/dev/ttyS6)": the port as the user names it and the device it opens on this system,
// a link target on Linux, the device namespace path on Windows.
QString PortAndDevice(const QString& deviceName)
{
    const int comNumber = ComNumberOf(deviceName);
    // Only a positive COM number is shown as "COMn". Otherwise the name is shown as the user gave
    // it, made printable.
    const QString port = comNumber > 0 ? QStringLiteral("COM%1").arg(comNumber) : PrintableText(deviceName);
    const QString device = ResolveComDevice(deviceName);
    // A link target is the user's text and may hold anything.
    return QStringLiteral("%1 (%2)").arg(port, device.isEmpty() ? QStringLiteral("no device")
                                                                : PrintableText(device));
}

} // namespace

CSerialTrace::CSerialTrace(IClock& clock) : m_clock(clock), m_startTick(clock.GetTickCount()) {}

CSerialTrace::~CSerialTrace()
{
    // Writes any pending group before the file goes away, so the last bytes are not lost.
    Flush();
}

bool CSerialTrace::Open(const QString& path, QString& error, bool* pbRefused)
{
    const SWriteOpen opened = OpenPrivateFileForWriting(path);
    if (pbRefused)
        *pbRefused = opened.bRefused;
    if (opened.fd < 0) {
        error = opened.bRefused ? QStringLiteral("it is %1, not a regular file").arg(opened.reason)
                                : opened.reason;
        return false;
    }
    // With AutoCloseHandle the file owns the descriptor only once open succeeds. On failure the
    // descriptor is still this method's to close.
    if (!m_file.open(opened.fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        error = m_file.errorString();
        CloseDescriptor(opened.fd);
        return false;
    }
    // Times in the file then count from its opening, not from construction.
    m_startTick = m_clock.GetTickCount();
    return true;
}

uint32_t CSerialTrace::Elapsed()
{
    return m_clock.GetTickCount() - m_startTick;
}

void CSerialTrace::WriteLine(uint32_t elapsed, char direction, const QByteArray& text)
{
    // Lines are dropped while no file is open. Example: elapsed 1234 is padded to "    1234".
    if (m_file.isOpen())
        m_file.write(QByteArray::number(elapsed).rightJustified(8, ' ') + ' ' + direction + ' ' +
                     text + '\n');
}

void CSerialTrace::WritePending()
{
    if (!m_pending.isEmpty())
        WriteLine(m_pendingElapsed, m_pendingDirection,
                  m_pending.toHex(' ').toUpper() + "  |" + ReadableBytes(m_pending) + '|');
    m_pending.clear();
}

void CSerialTrace::Add(char direction, const uint8_t* data, int len)
{
    // Taken once per call, so every byte of one read or write shares a time.
    const uint32_t elapsed = Elapsed();
    for (int index = 0; index < len; ++index) {
        // The initial direction 0 matches neither '>' nor '<', so the first byte always opens a
        // group. Forty bytes in one millisecond become a line of 32, with 8 left pending.
        if (direction != m_pendingDirection || elapsed != m_pendingElapsed ||
            m_pending.size() >= kBytesPerLine) {
            WritePending();
            m_pendingDirection = direction;
            m_pendingElapsed = elapsed;
        }
        m_pending.append(static_cast<char>(data[index]));
    }
}

void CSerialTrace::Sent(const uint8_t* data, int len)
{
    Add('>', data, len);
}

void CSerialTrace::Received(const uint8_t* data, int len)
{
    Add('<', data, len);
}

void CSerialTrace::Note(const QString& text)
{
    // The pending group goes out first, so the file keeps the order in which things happened.
    WritePending();
    WriteLine(Elapsed(), '=', text.toUtf8());
}

void CSerialTrace::Flush()
{
    WritePending();
    if (m_file.isOpen())
        m_file.flush();
}

CTracingSerialDevice::CTracingSerialDevice(std::unique_ptr<ISerialDevice> inner,
                                           CSerialTrace& trace)
    : m_inner(std::move(inner)), m_trace(trace)
{
}

ESerialResult CTracingSerialDevice::Open(const QString& deviceName, uint32_t baud)
{
    const ESerialResult result = m_inner->Open(deviceName, baud);
    m_trace.Note(QStringLiteral("open %1 %2 baud: %3")
                     .arg(PortAndDevice(deviceName))
                     .arg(baud)
                     .arg(QLatin1StringView(SerialResultText(result))));
    return result;
}

bool CTracingSerialDevice::SetTimeouts(const SCommTimeouts& timeouts)
{
    return m_inner->SetTimeouts(timeouts);
}

SSerialIo CTracingSerialDevice::Read(uint8_t* buffer, int len)
{
    const SSerialIo read = m_inner->Read(buffer, len);
    // Caps the count at the buffer. A count of zero or less adds nothing, so empty reads leave no
    // line.
    m_trace.Received(buffer, std::min(read.count, len));
    return read;
}

SSerialIo CTracingSerialDevice::Write(const uint8_t* data, int len)
{
    const SSerialIo written = m_inner->Write(data, len);
    // What reached the driver, even when the write ended early.
    m_trace.Sent(data, std::min(written.count, len));
    return written;
}

void CTracingSerialDevice::Close()
{
    // Only an open device notes "close", so a repeated Close writes no second line.
    if (m_inner->IsOpen())
        m_trace.Note(QStringLiteral("close"));
    m_inner->Close();
    // Flushing after each close leaves the file complete up to the end of that session.
    m_trace.Flush();
}

bool CTracingSerialDevice::IsOpen() const
{
    return m_inner->IsOpen();
}

bool CTracingSerialDevice::HasVanished() const
{
    return m_inner->HasVanished();
}

SerialDeviceFactory TracingDeviceFactory(SerialDeviceFactory inner, CSerialTrace& trace)
{
    return [inner = std::move(inner), &trace]() -> std::unique_ptr<ISerialDevice> {
        std::unique_ptr<ISerialDevice> device = inner();
        // A factory that yields no device yields none here too, not a wrapper around nothing.
        if (!device)
            return nullptr;
        return std::make_unique<CTracingSerialDevice>(std::move(device), trace);
    };
}
