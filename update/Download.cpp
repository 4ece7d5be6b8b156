/*
 * Runs the Download command. It detects the logger, loads the firmware image for the detected type
 * and checks that the image can be sent. For a logger running its application, it compares
 * versions and may ask the user before going on. It then enters the bootloader by the USB or the
 * RS232 route, which leads on to the transfer.
 */
#include "update/UpdateEngine.h"

#include "catalogue/FirmwareImage.h"
#include "link/CommPort.h"
#include "link/LineProtocol.h"

// A size of 0, left when there is no buffer or no loader, fails here along with any size over the
// buffer.
bool CUpdateEngine::ImageIsSendable() const
{
    // A frame chain that does not end exactly at the last byte would make the transfer send
    // bytes from past the image, or stop in the middle of a frame.
    return m_pImage && m_nImageSize > 0 && m_nImageSize <= kImageBufferBytes &&
           IsExactFrameChain(m_pImage, m_nImageSize);
}

void CUpdateEngine::OnDownload()
{
    if (!BeginCommand())
        return;
    RunStoppable(&CUpdateEngine::DownloadCommand);
}

void CUpdateEngine::DownloadCommand()
{

    if (!DetectLogger())
        return;

    // The loader is given the detected logger type and the port mode.
    m_nImageSize = (m_pImage && m_loadImage)
                       ? m_loadImage(m_nLoggerType, m_settings.m_bUseUSBPort, m_pImage)
                       : 0;
    m_clock.Sleep(kAfterImageLoadPauseMs);

    if (!ImageIsSendable()) {
        // The size is cleared so that later steps and the snapshot show no usable image.
        m_nImageSize = 0;
        ShowStatus(QStringLiteral("Firmware image load error."), EStatusKind::ImageError);
        Finish(ECommandOutcome::ImageError);
        return;
    }

    // A logger already in its bootloader has no application version to compare, so the upload
    // starts without a question.
    if (m_bBootloader) {
        ShowStatus(QString::asprintf("Uploading firmware version %.2f...", double(m_fImageVersion)),
                   EStatusKind::Working);
    } else {
        CCommPort& port = *m_pPort;
        DrainInput(port);
        ShowStatus(QStringLiteral("Communicating with the logger"), EStatusKind::Working);
        // Unlike Detect, a CR probe comes before the "F" query here.
        CrProbe(port, m_clock);
        const float loggerVersion = ReadFirmwareVersion(port);
        m_fFirmwareVersion = loggerVersion;

        const double v = loggerVersion;
        const double carried = m_fImageVersion;
        bool proceed = true;
        if (loggerVersion <= 0.0f) {
            FailWith(QStringLiteral("Firmware detection error"), ECommandOutcome::NotResponding);
            return;
        } else if (loggerVersion == m_fImageVersion) {
            const QString status =
                QString::asprintf("Current firmware %.2f detected.\nUpgrade not required.", v);
            ShowStatus(status, EStatusKind::Success);
            proceed = Ask(status, QStringLiteral("Do you want to reload the firmware?"));
        } else if (loggerVersion > m_fImageVersion) {
            const QString status =
                QString::asprintf("Newer firmware %.2f detected.\nDowngrade not recommended.", v);
            ShowStatus(status, EStatusKind::Attention);
            proceed = Ask(status, QString::asprintf("Are you sure you want to down grade to version %.2f?",
                                                    carried));
        } else {
            // An older version needs no question: only the text is set, so the status keeps the
            // kind shown before it, and the upgrade goes on.
            m_surface.SetStatusText(QString::asprintf(
                "Outdated firmware %.2f detected.Upgrading to version %.2f.", v, carried));
        }
        if (!proceed) {
            // A declined reload or downgrade ends before the bootloader switch, so the logger is
            // left running its firmware.
            Finish(ECommandOutcome::Declined);
            return;
        }
    }

    m_clock.Sleep(kBeforeEntryPauseMs);
    // Both routes end by arming the transfer or by failing.
    if (m_settings.m_bUseUSBPort)
        EnterBootloader();
    else
        EnterBootloaderRs232();
}
