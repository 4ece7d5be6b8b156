#include "update/UpdateEngine.h"

#include "catalogue/FirmwareImage.h"
#include "link/CommPort.h"
#include "link/LineProtocol.h"

#include <algorithm>

void CUpdateEngine::EnterBootloaderRs232()
{
    CCommPort& port = *m_pPort;
    DrainInput(port);
    m_surface.SetStatusText(QStringLiteral("Communicating with VW VK3100"));

    // The VK3100 needs both exchanges; only the second answer counts.
    QString reply;
    for (int exchange = 0; exchange < 2; ++exchange) {
        SendText(port, QStringLiteral("\r\n"));
        m_clock.Sleep(kRs232WakePauseMs);
        reply = ReadReply(port, m_clock);
    }
    reply = UpperAscii(reply);
    if (reply.size() < kMinReplyChars) {
        FailWith(QStringLiteral("VW VK3100 did not respond. Make sure unit has good batteries."),
                 ECommandOutcome::NotResponding);
        return;
    }
    if (!reply.contains(QStringLiteral("VK3100")) || !reply.contains(QStringLiteral("VW"))) {
        FailWith(QStringLiteral("Invalid target device.\r\nVW VK3100 can only be updated."),
                 ECommandOutcome::WrongTarget);
        return;
    }

    DrainInput(port);
    ShowStatus(QStringLiteral("Entering bootloader..."), EStatusKind::Working);
    if (reply.indexOf(QStringLiteral("BOOT")) > 0) {
        PassSwitchPoint();
        port.WriteByte(kBootloaderReady);
    } else {
        m_clock.Sleep(kRs232BeforeSwitchPauseMs);
        PassSwitchPoint();
        SendText(port, QStringLiteral("BOOT 1\r\n"));
        ShowStatus(QStringLiteral("Initializing bootloader..."), EStatusKind::Working);
        m_clock.Sleep(kBootloaderStartPauseMs);
    }

    if (!AwaitBootloaderReady()) {
        FailWith(QStringLiteral("VW VK3100 bootloader not responding."), ECommandOutcome::NotResponding);
        return;
    }
    ShowStatus(QStringLiteral("Downloading new firmware..."), EStatusKind::Working);
    m_clock.Sleep(kTransferStartPauseMs);
    ClearBufferPastImage();
    ArmTransfer();
}

void CUpdateEngine::ClearBufferPastImage()
{
    // The RS232 transfer sends one frame from just past the image; with the rest of the buffer
    // cleared that frame is always the empty one (0x00 0x00), never a leftover of an earlier,
    // longer image.
    if (m_pImage && m_nImageSize >= 0 && m_nImageSize < kImageBufferBytes)
        std::fill(m_pImage + m_nImageSize, m_pImage + kImageBufferBytes, uint8_t{0});
}
