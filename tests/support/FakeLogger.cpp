/*
 * Plays a logger on a CScriptedLogger. The constructor hooks the line's onWrite, so every write
 * the updater makes reaches OnBytes. OnBytes either buffers frame bytes or builds CR-ended command
 * lines for OnLine. OnLine answers from the public reply fields, and on "BOOT 1" it queues
 * startScript and takes frames from the time the last scripted reply is due. OnFrameBytes cuts the
 * buffer into frames by header length, records each with its tick and answers it. StartApplication
 * goes back to taking lines.
 */
#include "FakeLogger.h"

#include "catalogue/FrameChain.h"

#include <algorithm>

CFakeLogger::CFakeLogger(CScriptedLogger& line) : m_line(line)
{
    // The hook captures this, so the line must not be written to after this object is destroyed.
    m_line.onWrite = [this](CScriptedLogger&, const QByteArray& bytes) { OnBytes(bytes); };
}

void CFakeLogger::StartApplication()
{
    // Clearing both buffers drops any half-received frame or partial line left from the bootloader
    // session.
    inBootloader = false;
    m_takingFrames = false;
    m_frameBuffer.clear();
    m_lineBuffer.clear();
}

void CFakeLogger::OnBytes(const QByteArray& bytes)
{
    if (m_takingFrames) {
        OnFrameBytes(bytes);
        return;
    }
    // Only a 'B' that arrives as a whole write, with no partial line pending, counts as the
    // bootloader handshake; a 'B' inside a longer write is treated as line text.
    if (inBootloader && bytes == "B" && m_lineBuffer.isEmpty()) {
        m_line.Reply("B");
        m_takingFrames = true;
        return;
    }
    for (char c : bytes) {
        if (c == '\r') {
            const QByteArray line = m_lineBuffer;
            m_lineBuffer.clear();
            OnLine(line);
            // Once a line has switched to frames, the rest of this write is neither parsed as
            // lines nor buffered as frame bytes.
            if (m_takingFrames)
                return;
        } else if (c == '#') {
            m_lineBuffer = "#"; // the attention character starts a new command
        } else if (c != '\n') {
            m_lineBuffer += c;
        }
    }
}

void CFakeLogger::OnLine(const QByteArray& line)
{
    if (onLineSeen)
        onLineSeen(line);
    // Both an empty line and "# 20" count as wake-up lines.
    if (line.isEmpty() || line == "# 20") {
        // One answer at a time: wake-up lines sent in a burst do not pile up stale replies.
        if (!identity.isEmpty() && m_line.PendingBytes() == 0)
            m_line.Reply(identity + "\r");
    } else if (line == "F") {
        m_line.Reply(firmwareReply + "\r");
    } else if (line == "BOOT") {
        m_line.Reply(bootReply + "\r");
    } else if (line == "RE 26") {
        m_line.Reply(register26Reply + "\r");
    } else if (line == "BOOT 1") {
        // The bootloader listens once it has started; the rest of the command line is lost.
        uint32_t startedAfterMs = 0;
        for (const SReply& reply : startScript) {
            m_line.Reply(reply.bytes, reply.delayMs);
            // Frames count from the largest delay, not the last entry; with the default {1500,
            // "B"} they are accepted from now + 1500 ms.
            startedAfterMs = std::max(startedAfterMs, reply.delayMs);
        }
        m_framesFrom = m_line.Clock().GetTickCount() + startedAfterMs;
        m_takingFrames = true;
    }
}

void CFakeLogger::OnFrameBytes(const QByteArray& bytes)
{
    // The signed difference keeps working across tick wrap-around; bytes that arrive before
    // m_framesFrom are dropped, not buffered.
    if (static_cast<int32_t>(m_line.Clock().GetTickCount() - m_framesFrom) < 0)
        return;
    m_frameBuffer += bytes;
    while (m_frameBuffer.size() >= kFrameHeaderBytes) {
        // The first two header bytes give the whole frame's length; the loop handles several
        // frames in one write, and a partial frame stays buffered for the next write.
        const int frameBytes = FrameBytesFromHeader(static_cast<uint8_t>(m_frameBuffer[0]),
                                                    static_cast<uint8_t>(m_frameBuffer[1]));
        if (m_frameBuffer.size() < frameBytes)
            return;
        const QByteArray frame = m_frameBuffer.left(frameBytes);
        m_frameBuffer.remove(0, frameBytes);
        frames.push_back(frame);
        frameTimes.push_back(m_line.Clock().GetTickCount());
        // The index is zero-based and counts every frame received, repeats included; without a
        // hook each frame gets the default byte.
        const std::optional<uint8_t> answer =
            answerFrame ? answerFrame(static_cast<int>(frames.size()) - 1, frame)
                        : std::optional<uint8_t>(0x11);
        if (answer)
            m_line.Reply(QByteArray(1, static_cast<char>(*answer)));
    }
}
