#include "update/UpdateEngine.h"

#include "link/CommPort.h"
#include "link/IdentifyLogger.h"
#include "link/LineProtocol.h"

void CUpdateEngine::VerifyNewFirmware()
{
    // The check belongs to the Download: the command runs on, and a stop request may end it
    // at any pause, since the logger holds its whole image by now.
    const bool usb = m_bTransferUsb;
    const int portNumber = usb ? m_nUsbPort : m_nPort;
    m_bCommandRunning = true;
    m_clock.m_bStoppable = true;
    ReleasePort(); // a USB port goes away with the logger's reset
    try {
        m_verification = CheckNewFirmware(portNumber, usb ? kDetectUsbBaud : kDetectRs232Baud);
    } catch (const SCommandStopped&) {
        m_verification = EVerification::Stopped;
    }
    m_clock.m_bStoppable = false;
    m_bCommandRunning = false;
    Publish();
}

EVerification CUpdateEngine::CheckNewFirmware(int portNumber, uint32_t baud)
{
    ShowStatus(QStringLiteral("Waiting for the logger to start its new firmware..."), EStatusKind::Working);
    m_clock.Sleep(kNewFirmwareStartWaitMs);

    m_pPort = new CCommPort(m_deviceFactory);
    CCommPort& port = *m_pPort;
    const QString deviceName = ComDeviceName(portNumber);
    const uint32_t firstTry = m_clock.GetTickCount();
    while (!port.Open(deviceName, baud)) {
        if (m_clock.GetTickCount() - firstTry >= kPortReturnLimitMs)
            return EVerification::NoAnswer;
        m_clock.Sleep(kPortReturnPollMs);
    }

    const QString identity = UpperAscii(ExchangeIdentity(port));
    if (identity.size() < kMinReplyChars)
        return EVerification::NoAnswer;
    int bootloader = 0;
    const int loggerType = IdentifyLogger(port, m_clock, identity, bootloader);
    if (bootloader)
        return EVerification::InBootloader;
    if (loggerType != m_nLoggerType)
        return EVerification::OtherLogger;

    // As Detect asks: the application wants a moment after the identity.
    m_clock.Sleep(kBeforeVersionQueryMs);
    DrainInput(port);
    m_fVerifiedVersion = ReadFirmwareVersion(port);
    if (m_fVerifiedVersion <= 0.0f)
        return EVerification::NoAnswer;
    if (m_fVerifiedVersion == m_fImageVersion)
        return EVerification::Verified;
    return m_fVerifiedVersion == m_fFirmwareVersion ? EVerification::OldVersion
                                                    : EVerification::OtherVersion;
}
