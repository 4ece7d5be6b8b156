/*
 * Detects the logger on the chosen port and reads its versions for the Detect command, and serves
 * as the first stage of Download. DetectLogger clears the results of any earlier command, takes
 * either a USB port found by search or the RS232 port from the edit, opens it, and gets an
 * identity reply through ExchangeIdentity. That reply gives the logger type and whether the logger
 * sits in its bootloader; a "BOOT" query then reads the bootloader version if needed.
 * DetectCommand runs DetectLogger, asks the running firmware for its version with "F", and
 * compares it with the carried image version.
 */
#include "update/UpdateEngine.h"

#include "catalogue/ModelTable.h"
#include "link/CommPort.h"
#include "link/IdentifyLogger.h"
#include "link/LineProtocol.h"
#include "link/PortDiscovery.h"
#include "platform/PrintableText.h"

namespace {

// The failure of a port that would not open, by the system's reason.
ECommandOutcome OpenFailureOutcome(ESerialResult result)
{
    // NoDevice and NotSerial both count as NoPort; any reason not listed, including Ok, falls
    // through to NoLogger.
    switch (result) {
    case ESerialResult::NoDevice:
    case ESerialResult::NotSerial:
        return ECommandOutcome::NoPort;
    case ESerialResult::Busy:
        return ECommandOutcome::PortBusy;
    case ESerialResult::NoAccess:
        return ECommandOutcome::NoAccess;
    default:
        break;
    }
    return ECommandOutcome::NoLogger;
}

} // namespace

QString CUpdateEngine::ExchangeIdentity(CCommPort& port)
{
    // Stale input is drained first, so that the probes below read only answers to this exchange.
    DrainInput(port);
    ShowStatus(QStringLiteral("Communicating with the logger"), EStatusKind::Working);

    // Two bare line ends with pauses wake the logger, and the answer to the first CrProbe is
    // dropped; only the answer to "#" followed by "# 20", read by the last CrProbe, is returned as
    // the identity.
    SendText(port, QStringLiteral("\r\n"));
    m_clock.Sleep(kWakeUpPauseMs);
    SendText(port, QStringLiteral("\r\n"));
    m_clock.Sleep(kWakeUpPauseMs);
    CrProbe(port, m_clock);

    SendText(port, QStringLiteral("#"));
    m_clock.Sleep(kIdentityPrefixPauseMs);
    SendText(port, QStringLiteral("# 20"));
    m_clock.Sleep(kIdentityRequestPauseMs);
    return CrProbe(port, m_clock);
}

float CUpdateEngine::ReadFirmwareVersion(CCommPort& port)
{
    SendText(port, QStringLiteral("F\r\n"));
    m_clock.Sleep(kFirmwareReplyPauseMs);
    // The reply is upper-cased before it is parsed; callers treat a result of 0 or below as no
    // version read.
    return ParseFirmwareVersion(UpperAscii(ReadReply(port, m_clock)));
}

bool CUpdateEngine::DetectLogger()
{
    // Results are cleared first so that a detection that fails part way leaves no values from a
    // previous command in the snapshot.
    m_bBootloader = 0;
    m_fFirmwareVersion = 0.0f;
    m_fLoggerVersion = 0.0f;
    m_strIdentity.clear();
    // The return value is ignored; m_nPort keeps whatever the edit gave.
    m_surface.PullPortNumber(m_nPort); // a bad value was already reported to the user
    m_surface.SetModelText(QStringLiteral("- - -"));

    int portNumber = 0;
    uint32_t baud = 0;
    if (m_settings.m_bUseUSBPort) {
        m_nUsbPort = m_portEnum.FindLoggerUsbPort(m_nLoggerType, m_strModelName);
        // A negative number means no USB logger was found; the command fails as NoLogger without
        // opening any port.
        if (m_nUsbPort < 0) {
            FailWith(QStringLiteral("Error: No USB device found."), ECommandOutcome::NoLogger);
            return false;
        }
        // The USB port number is kept as decimal text, for example 201 becomes "201", which
        // PushFields shows in the USB port box.
        m_strUsbPort = QString::asprintf("%d", m_nUsbPort);
        portNumber = m_nUsbPort;
        baud = kDetectUsbBaud;
    } else {
        portNumber = m_nPort;
        m_settings.m_nPortNum = m_nPort;
        baud = kDetectRs232Baud;
    }

    const QString deviceName = ComDeviceName(portNumber);
    m_nFramesSent = 0;
    PushFields();
    m_nRetries = 0;
    m_nImageSize = 0;
    m_nBytesSent = 0;
    m_nImagePos = 0;

    if (!m_pPort->Open(deviceName, baud)) {
        // The front ends say why below this text, from the values kept here.
        m_openResult = m_pPort->LastOpenError();
        m_openRefusal = m_pPort->LastOpenRefusal();
        FailWith(QString::asprintf("Error: COM%d in use or does not exist.", portNumber),
                 OpenFailureOutcome(m_openResult));
        return false;
    }

    CCommPort& port = *m_pPort;
    const QString sent = ExchangeIdentity(port);
    // Two copies of the reply are kept: a printable copy, cut to kLongestIdentityChars for the
    // snapshot, and an upper-cased whole copy that is matched against the models.
    m_strIdentity = PrintableText(sent, kLongestIdentityChars);
    const QString identity = UpperAscii(sent);

    // A reply shorter than kMinReplyChars counts as no answer.
    if (identity.size() < kMinReplyChars) {
        FailWith(QStringLiteral("Logger did not respond. Make sure unit is plugged in"),
                 ECommandOutcome::NotResponding);
        return false;
    }

    // IdentifyLogger also sets m_bBootloader, which decides the version query below.
    m_nLoggerType = IdentifyLogger(port, m_clock, identity, m_bBootloader);
    QString versionText = identity;
    // A logger running its application is asked "BOOT" for its bootloader version; for a logger
    // already in the bootloader, the identity reply itself is parsed.
    if (!m_bBootloader) {
        DrainInput(port);
        SendText(port, QStringLiteral("BOOT\r\n"));
        versionText = UpperAscii(ReadReply(port, m_clock));
        m_clock.Sleep(kBootReplyPauseMs);
    }
    m_fLoggerVersion = ParseBootloaderVersion(versionText);

    int modelKnown = 0; // the model name tells as much
    // The model box is filled even when the type is unknown, so the user sees what was found
    // before the failure below.
    m_fImageVersion = LookupLoggerModel(m_nLoggerType, m_strModelName, modelKnown);
    m_surface.SetModelText(m_strModelName);
    if (m_nLoggerType <= 0) {
        FailWith(QStringLiteral("Device detection error"), ECommandOutcome::UnknownModel);
        return false;
    }
    ShowStatus(QStringLiteral("Device detected successfully"), EStatusKind::Working);
    return true;
}

void CUpdateEngine::OnDetect()
{
    if (!BeginCommand())
        return;
    RunStoppable(&CUpdateEngine::DetectCommand);
}

void CUpdateEngine::DetectCommand()
{
    m_nFramesSent = 0;

    if (!DetectLogger())
        return;
    // A logger in its bootloader has no application to ask for a version, so Detect stops here
    // with NoFirmware.
    if (m_bBootloader) {
        ShowStatus(QStringLiteral("No firmware in device.\nProceed to download."), EStatusKind::Working);
        Finish(ECommandOutcome::NoFirmware);
        return;
    }

    CCommPort& port = *m_pPort;
    m_clock.Sleep(kBeforeVersionQueryMs);
    DrainInput(port);
    ShowStatus(QStringLiteral("Communicating with the logger"), EStatusKind::Working);
    const float loggerVersion = ReadFirmwareVersion(port);
    m_fFirmwareVersion = loggerVersion;

    if (loggerVersion <= 0.0f) {
        FailWith(QStringLiteral("Firmware detection error"), ECommandOutcome::NotResponding);
        return;
    }

    const double v = loggerVersion;
    // Versions are compared as floats. For example, logger 4.01 against image 4.03 reaches the
    // last branch and offers the upgrade to 4.03.
    if (loggerVersion == m_fImageVersion) {
        ShowStatus(QString::asprintf("Current firmware %.2f detected.\nUpgrade not required.", v),
                   EStatusKind::Success);
    } else if (loggerVersion > m_fImageVersion) {
        ShowStatus(QString::asprintf("Newer firmware %.2f detected.\nDowngrade not recommended.", v),
                   EStatusKind::Attention);
    } else {
        ShowStatus(QString::asprintf("Outdated firmware %.2f detected.\nClick \"Download\" button "
                                     "to upgrade to %.2f.",
                                     v, double(m_fImageVersion)),
                   EStatusKind::Attention);
    }
    Finish(ECommandOutcome::VersionRead);
}
