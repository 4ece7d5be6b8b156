#pragma once
#include "ScriptedLogger.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

// A logger played on the scripted line: answers the line protocol from its application or its
// bootloader, switches to the bootloader on "BOOT 1", and answers frames.
class CFakeLogger {
public:
    struct SReply {
        uint32_t delayMs; // after the "BOOT 1" line
        QByteArray bytes;
    };

    explicit CFakeLogger(CScriptedLogger& line);

    // The bootloader hands over to an application: from now on the logger takes lines again
    // and answers them as the fields say (set them for what the application says).
    void StartApplication();

    QByteArray identity;             // answer to an empty line; empty: no answer
    QByteArray firmwareReply = "F,4.04";
    QByteArray bootReply = "BOOTLOADER V2.01";
    QByteArray register26Reply;
    bool inBootloader = false;       // answers a lone 'B' with 'B' and takes frames
    // What the logger sends after "BOOT 1" while its bootloader starts.
    std::vector<SReply> startScript{{1500, "B"}};
    // Answer to each frame received (counting repeats); nullopt: no answer.
    std::function<std::optional<uint8_t>(int index, const QByteArray& frame)> answerFrame;
    // Sees every line before it is answered.
    std::function<void(const QByteArray& line)> onLineSeen;

    std::vector<QByteArray> frames;
    std::vector<uint32_t> frameTimes;

private:
    void OnBytes(const QByteArray& bytes);
    void OnLine(const QByteArray& line);
    void OnFrameBytes(const QByteArray& bytes);

    CScriptedLogger& m_line;
    QByteArray m_lineBuffer;
    QByteArray m_frameBuffer;
    bool m_takingFrames = false;
    uint32_t m_framesFrom = 0;
};
