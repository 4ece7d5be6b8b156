#include "LineLogger.h"

CLineLogger::CLineLogger(CScriptedLogger& line) : m_line(line)
{
    m_line.onWrite = [this](CScriptedLogger&, const QByteArray& bytes) { OnBytes(bytes); };
}

void CLineLogger::OnBytes(const QByteArray& bytes)
{
    if (m_inBootloader) {
        OnFrameBytes(bytes);
        return;
    }
    for (const char c : bytes) {
        if (c == '\r') {
            const QByteArray line = m_lineBuffer;
            m_lineBuffer.clear();
            OnLine(line);
            if (m_inBootloader)
                return; // the rest of the command line is lost while the bootloader starts
        } else if (c == '#') {
            m_lineBuffer = "#"; // the attention character starts a command afresh
        } else if (c != '\n') {
            m_lineBuffer += c;
        }
    }
}

void CLineLogger::OnLine(const QByteArray& line)
{
    if (line.isEmpty() || line == "# 20") {
        // Wake-up lines come in bursts; one answer at a time keeps stale replies from piling up.
        if (m_line.PendingBytes() == 0)
            m_line.Reply(identity + "\r");
    } else if (line == "F") {
        m_line.Reply(firmwareReply + "\r");
    } else if (line == "BOOT") {
        m_line.Reply(bootReply + "\r");
    } else if (line == "BOOT 1") {
        m_line.Reply("B", kBootloaderStartMs);
        m_inBootloader = true;
        m_framesFrom = m_line.Clock().GetTickCount() + kBootloaderStartMs;
    }
}

void CLineLogger::OnFrameBytes(const QByteArray& bytes)
{
    if (TickIsPast(m_framesFrom, m_line.Clock().GetTickCount()))
        return;
    m_frameBuffer += bytes;
    while (m_frameBuffer.size() >= 2) {
        const int frameBytes =
            (static_cast<uint8_t>(m_frameBuffer[0]) << 8 | static_cast<uint8_t>(m_frameBuffer[1])) + 2;
        if (m_frameBuffer.size() < frameBytes)
            return;
        m_frameBuffer.remove(0, frameBytes);
        ++framesAccepted;
        m_line.Reply(QByteArray(1, '\x11'));
    }
}
