#include "update/UpdateEngine.h"

#include "catalogue/FirmwareImage.h"
#include "link/CommPort.h"
#include "link/LineProtocol.h"

#include <algorithm>
#include <cstring>

int CUpdateEngine::ProgressPercent() const
{
    if (m_nImageSize <= 0)
        return 0;
    return static_cast<int>(static_cast<int64_t>(m_nBytesSent) * 100 / m_nImageSize);
}

void CUpdateEngine::TransferTick()
{
    if (m_nTransferState != kTransferArmed)
        return;
    if (m_stop.IsRaised()) {
        StopTransfer(); // between two frames: the logger keeps what it has accepted
        return;
    }
    m_nTransferState = kTransferSending;

    const bool usb = m_bTransferUsb;
    // The frame header and body are read from the buffer only where they lie inside it.
    const int frameBytes =
        m_pImage && m_pPort ? FrameBytesAt(m_pImage, kImageBufferBytes, m_nImagePos) : 0;
    if (frameBytes == 0) {
        if (m_nImagePos >= m_nImageSize && m_nImageSize > 0)
            CompleteTransfer(); // the whole image was accepted; only the closing frame is missing
        else
            FailWith(QStringLiteral("Firmware update failed.\r\nFirmware image is damaged."),
                     ECommandOutcome::ImageError);
        return;
    }
    m_nFrameLen = frameBytes;

    DrainInput(*m_pPort);
    if (usb)
        UsbTransferStep();
    else
        Rs232TransferStep();
}

void CUpdateEngine::UsbTransferStep()
{
    CCommPort& port = *m_pPort;
    port.SetTimeouts(kUsbTransferTimeoutMs);
    m_surface.SetProgress(ProgressPercent());
    m_surface.RepaintProgress();

    uint8_t staging[kUsbWriteChunkBytes];
    for (int offset = 0; offset < m_nFrameLen; offset += kUsbWriteChunkBytes) {
        const int pieceBytes = std::min(kUsbWriteChunkBytes, m_nFrameLen - offset);
        std::memcpy(staging, m_pImage + m_nImagePos + offset, static_cast<size_t>(pieceBytes));
        port.Write(staging, pieceBytes);
    }
    m_surface.RepaintProgress();
    ++m_nFramesSent;

    uint8_t reply = 0;
    if (port.ReadByte(reply)) {
        if (reply == kFrameAccepted) {
            ++m_nFramesAcked;
            m_nBytesSent += m_nFrameLen;
            m_nImagePos += m_nFrameLen;
            m_nRetries = 0;
        } else if (++m_nRetries >= kUsbRejectionLimit) {
            FailWith(QString::asprintf("Firmware update failed.\r\nData send = %d. Frames sent = %d",
                                       m_nBytesSent, m_nFramesAcked),
                     ECommandOutcome::Rejected);
            return;
        }
    } else if (m_nImagePos < m_nImageSize) {
        FailWith(QString::asprintf("Firmware update failed %d %d %d.\r\nLogger is not responding.",
                                   m_nBytesSent, m_nFramesAcked, m_nImagePos),
                 ECommandOutcome::NotResponding);
        return;
    }

    if (m_nImagePos >= m_nImageSize)
        CompleteTransfer();
    else
        m_nTransferState = kTransferArmed;
    Publish();
}

void CUpdateEngine::Rs232TransferStep()
{
    CCommPort& port = *m_pPort;
    port.SetTimeouts(kRs232TransferTimeoutMs);
    m_surface.SetProgress(ProgressPercent());
    port.Write(m_pImage + m_nImagePos, m_nFrameLen);
    m_surface.RepaintProgress();

    uint8_t reply = 0;
    if (port.ReadByte(reply)) {
        if (reply == kFrameAccepted) {
            m_nBytesSent += m_nFrameLen;
            m_nRetries = 0;
        } else if (++m_nRetries >= kRs232RejectionLimit) {
            // Rejections of the closing frame end the transfer as the logger expects; rejections
            // of the image itself mean the firmware did not get in, which is no success.
            if (m_nImagePos >= m_nImageSize)
                CompleteTransfer();
            else
                FailWith(QStringLiteral("Firmware update failed.\r\nVK3100 rejected the firmware data."),
                         ECommandOutcome::Rejected);
            return;
        } else {
            m_nImagePos -= m_nFrameLen; // cancelled by the step below: the frame goes again
        }
    } else if (m_nImagePos < m_nImageSize) {
        FailWith(QStringLiteral("Firmware update failed.\r\nVK3100 is not responding."),
                 ECommandOutcome::NotResponding);
        return;
    }

    // The end is tested before moving on, so one frame from just past the image goes out last.
    if (m_nImagePos >= m_nImageSize) {
        CompleteTransfer();
    } else {
        m_nImagePos += m_nFrameLen;
        m_nTransferState = kTransferArmed;
    }
    Publish();
}

void CUpdateEngine::CompleteTransfer()
{
    // Idle before the message box: ticks dispatched while it is open must not send a frame.
    m_nTransferState = kTransferIdle;
    m_leftIn = ELeftIn::NewFirmware;
    const QString text =
        QString::asprintf("Logger firmware updated to version %.2f", double(m_fImageVersion));
    ShowStatus(text, EStatusKind::Success);
    m_surface.ShowInformation(text);
    if (m_download.verify)
        VerifyNewFirmware();
    Finish(ECommandOutcome::Updated);
}
