#pragma once
#include "ScriptedLogger.h"

#include <QByteArray>

// A well-behaved USB logger on the scripted line, as far as the window tests need one: it
// answers the wake-up and identity lines, the firmware and bootloader questions, starts its
// bootloader on "BOOT 1" and accepts every frame it is sent.
class CLineLogger {
public:
    static constexpr uint32_t kBootloaderStartMs = 1500;

    explicit CLineLogger(CScriptedLogger& line);

    QByteArray identity = "LOGGER VK3400";
    QByteArray firmwareReply = "F,4.03";
    QByteArray bootReply = "BOOTLOADER V2.01";

    int framesAccepted = 0;

private:
    void OnBytes(const QByteArray& bytes);
    void OnLine(const QByteArray& line);
    void OnFrameBytes(const QByteArray& bytes);

    CScriptedLogger& m_line;
    QByteArray m_lineBuffer;
    QByteArray m_frameBuffer;
    bool m_inBootloader = false;
    uint32_t m_framesFrom = 0; // the bootloader listens from this virtual time on
};
