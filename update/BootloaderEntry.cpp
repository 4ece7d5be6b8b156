/*
 * Moves the logger into its bootloader and readies the image transfer. EnterBootloader probes the
 * logger, sends the switch unless the bootloader already answers, waits for the ready byte, then
 * arms the transfer state. Each failure ends through FailWith with an outcome and returns at once.
 */
#include "update/UpdateEngine.h"

#include "link/CommPort.h"
#include "link/LineProtocol.h"

void CUpdateEngine::EnterBootloader()
{
    CCommPort& port = *m_pPort;
    DrainInput(port);
    ShowStatus(QStringLiteral("Communicating with Logger"), EStatusKind::Working);
    const QString reply = UpperAscii(CrProbe(port, m_clock));
    // A reply shorter than kMinReplyChars counts as no answer, and so does an empty one.
    if (reply.size() < kMinReplyChars) {
        FailWith(QStringLiteral("Logger did not respond. Make sure unit is turned on"),
                 ECommandOutcome::NotResponding);
        return;
    }

    ShowStatus(QStringLiteral("Entering bootloader..."), EStatusKind::Working);
    DrainInput(port);

    // BOOT found after the reply's first character means the bootloader already runs; then only
    // the ready byte is written and no switch command.
    const bool alreadyInBootloader = reply.indexOf(QStringLiteral("BOOT")) > 0;
    if (alreadyInBootloader) {
        // Passed in both branches just before the first byte that acts on the logger is written.
        PassSwitchPoint();
        port.WriteByte(kBootloaderReady);
    } else {
        if (!CheckBootloader()) {
            FailWith(QStringLiteral("Logger has no bootloader installed.\nSend the logger to "
                                    "Orvane Raduvavivov for firmware update."),
                     ECommandOutcome::NoBootloader);
            return;
        }
        PassSwitchPoint();
        for (const char byte : QByteArrayLiteral("BOOT 1\r\n")) {
            m_clock.Sleep(kBootCommandBytePauseMs);
            port.WriteByte(static_cast<uint8_t>(byte));
        }
        m_surface.SetStatusText(QStringLiteral("Initializing bootloader..."));
        m_clock.Sleep(kBootloaderStartPauseMs);
    }

    m_nFramesAcked = 0;
    if (!AwaitBootloaderReady()) {
        FailWith(QStringLiteral("Bootloader not responding."), ECommandOutcome::NotResponding);
        return;
    }
    m_surface.SetStatusText(QStringLiteral("Downloading new firmware..."));
    m_clock.Sleep(kTransferStartPauseMs);
    ArmTransfer();
    // The extra pause follows only a switch sent here, not a bootloader that was already running.
    if (!alreadyInBootloader)
        m_clock.Sleep(kAfterSwitchPauseMs);
}

bool CUpdateEngine::CheckBootloader()
{
    SendText(*m_pPort, QStringLiteral("BOOT\r\n"));
    const QString reply = UpperAscii(ReadReply(*m_pPort, m_clock));
    // Only the phrase NO BOOTLOADER refuses; an empty or other reply lets the switch go ahead.
    return !reply.contains(QStringLiteral("NO BOOTLOADER"));
}

bool CUpdateEngine::AwaitBootloaderReady()
{
    const uint32_t start = m_clock.GetTickCount();
    uint32_t deadline = start + kReadySilenceLimitMs;
    for (;;) {
        uint8_t byte = 0;
        const bool got = m_pPort->ReadByte(byte);
        const uint32_t now = m_clock.GetTickCount();
        if (got && byte == kBootloaderReady)
            return true;
        // Unsigned differences survive a tick wrap: start 0xFFFFFF00 and now 0x00000100 give 0x200
        // ms elapsed.
        if (now - start >= kReadyWaitLimitMs)
            return false;
        if (got) {
            deadline = now + kReadySilenceLimitMs; // the logger is alive: restart the silence limit
            continue;
        }
        if (TickIsPast(now, deadline))
            return false;
        m_clock.Sleep(kReadyPollMs);
    }
}

void CUpdateEngine::ArmTransfer()
{
    m_surface.SetProgress(0);
    m_nRetries = 0;
    m_nBytesSent = 0;
    m_nImagePos = 0;
    m_nTransferState = kTransferArmed;
    m_dwTransferStart = m_clock.GetTickCount();
    // The framing is fixed for the whole image, whatever happens to the settings meanwhile.
    m_bTransferUsb = m_settings.m_bUseUSBPort != 0;
    Publish();
}
