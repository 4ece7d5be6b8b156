#include "update/UpdateEngine.h"

#include "catalogue/FirmwareImage.h"
#include "link/CommPort.h"
#include "link/PortDiscovery.h"

#include <algorithm>
#include <new>

CUpdateEngine::CUpdateEngine(IDialogSurface& surface, IClock& clock, SAppSettings& settings,
                             SerialDeviceFactory deviceFactory, const CEnumSerialPorts& portEnum)
    : m_loadImage(LoadFirmwareImage),
      m_surface(surface),
      m_clock(clock, m_stop),
      m_settings(settings),
      m_deviceFactory(std::move(deviceFactory)),
      m_portEnum(portEnum)
{
    Publish();
}

CUpdateEngine::~CUpdateEngine()
{
    // The window is gone by now: release without touching the surface.
    delete m_pPort;
    m_pPort = nullptr;
    ReleaseImageBuffer();
}

bool CUpdateEngine::AllocateImageBuffer()
{
    if (!m_pImage)
        m_pImage = new (std::nothrow) uint8_t[kImageBufferBytes];
    Publish();
    return m_pImage != nullptr;
}

void CUpdateEngine::ReleaseImageBuffer()
{
    delete[] m_pImage;
    m_pImage = nullptr;
    m_nImageSize = 0;
    Publish();
}

void CUpdateEngine::SetImageLoader(ImageLoader loader)
{
    m_loadImage = std::move(loader);
}

void CUpdateEngine::CStoppableClock::Sleep(uint32_t ms)
{
    if (!m_bStoppable) {
        m_inner.Sleep(ms);
        return;
    }
    m_inner.SleepUnlessStopped(ms, m_stop);
    if (m_stop.IsRaised())
        throw SCommandStopped{};
}

void CUpdateEngine::RequestStop()
{
    m_stop.Raise();
}

SEngineSnapshot CUpdateEngine::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    SEngineSnapshot snapshot = m_snapshot;
    snapshot.stopRequested = m_stop.IsRaised();
    return snapshot;
}

void CUpdateEngine::Publish()
{
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    SEngineSnapshot& s = m_snapshot;
    // A tick in progress shows as armed: the sending state only guards against a second tick.
    s.transferState = m_nTransferState == kTransferSending ? kTransferArmed : m_nTransferState;
    s.commandRunning = m_bCommandRunning;
    s.portObject = m_pPort != nullptr;
    s.imageBuffer = m_pImage != nullptr;
    s.loggerChanged = m_bLoggerChanged;
    s.outcome = m_outcome;
    s.openResult = m_openResult;
    s.openRefusal = m_openRefusal;
    s.loggerType = m_nLoggerType;
    s.modelName = m_strModelName;
    s.imageVersion = m_fImageVersion;
    s.loggerVersion = m_fFirmwareVersion;
    s.bootloaderVersion = m_fLoggerVersion;
    s.bootloader = m_bBootloader;
    s.identity = m_strIdentity;
    s.leftIn = m_leftIn;
    s.verification = m_verification;
    s.verifiedVersion = m_fVerifiedVersion;
    s.port = m_nPort;
    s.usbPort = m_nUsbPort;
    s.usbPortText = m_strUsbPort;
    s.transferUsb = m_bTransferUsb;
    s.framesSent = m_nFramesSent;
    s.framesAcked = m_nFramesAcked;
    s.imagePos = m_nImagePos;
    s.imageSize = m_nImageSize;
    s.bytesSent = m_nBytesSent;
    s.transferStart = m_dwTransferStart;
}

void CUpdateEngine::Finish(ECommandOutcome outcome)
{
    m_nTransferState = kTransferIdle;
    m_outcome = outcome;
    m_leftIn = LeftInAfter(outcome);
    ReleasePort();
    Publish();
    m_surface.EnableDownload(true);
    m_surface.EnableDetect(true);
    PushFields();
    m_surface.SetProgress(0);
}

void CUpdateEngine::ReleasePort()
{
    if (m_pPort) {
        m_pPort->Close();
        delete m_pPort;
        m_pPort = nullptr;
    }
}

ELeftIn CUpdateEngine::LeftInAfter(ECommandOutcome outcome) const
{
    if (outcome == ECommandOutcome::Updated)
        return ELeftIn::NewFirmware;
    if (!m_bLoggerChanged)
        return ELeftIn::Unchanged;
    // After the switch a logger that still answers is in its bootloader with part of an image
    // at most; one that fell silent may be there, restarting, or gone.
    return outcome == ECommandOutcome::NotResponding ? ELeftIn::Unknown : ELeftIn::PartialImage;
}

void CUpdateEngine::StopTransfer()
{
    Finish(m_nTransferState != kTransferIdle ? ECommandOutcome::StoppedInBootloader : m_outcome);
}

bool CUpdateEngine::BeginCommand()
{
    // The buttons are disabled during a command or a transfer; a stray call must not disturb
    // it. A stop request is final: the front end is ending.
    if (m_nTransferState != kTransferIdle || m_bCommandRunning || m_stop.IsRaised())
        return false;
    m_bCommandRunning = true;
    m_bLoggerChanged = false;
    m_outcome = ECommandOutcome::None;
    m_leftIn = ELeftIn::Unchanged;
    m_verification = EVerification::NotAsked;
    m_fVerifiedVersion = 0.0f;
    m_openResult = ESerialResult::Ok;
    m_openRefusal = SOpenRefusal{};
    m_clock.m_bStoppable = true;
    Publish();
    return true;
}

void CUpdateEngine::RunStoppable(void (CUpdateEngine::*body)())
{
    try {
        DisableButtons();
        if (!m_pPort)
            m_pPort = new CCommPort(m_deviceFactory);
        (this->*body)();
    } catch (const SCommandStopped&) {
        Finish(ECommandOutcome::Stopped);
    }
    EndCommand();
}

void CUpdateEngine::EndCommand()
{
    m_clock.m_bStoppable = false;
    m_bCommandRunning = false;
    Publish();
}

bool CUpdateEngine::Ask(const QString& status, const QString& question)
{
    if (m_clock.m_bStoppable && m_stop.IsRaised())
        throw SCommandStopped{};
    Publish();
    return m_surface.AskYesNo(status, question);
}

void CUpdateEngine::PassSwitchPoint()
{
    if (m_stop.IsRaised())
        throw SCommandStopped{};
    m_clock.m_bStoppable = false;
    m_bLoggerChanged = true;
    // Switched: from now on the logger restarts into its bootloader and waits for an image.
    m_leftIn = ELeftIn::PartialImage;
    Publish();
}

void CUpdateEngine::ShowStatus(const QString& text, EStatusKind kind)
{
    Publish();
    m_surface.SetStatusKind(kind); // first, so that the text is drawn in its colour
    m_surface.SetStatusText(text);
}

void CUpdateEngine::DisableButtons()
{
    m_surface.EnableDownload(false);
    m_clock.Sleep(kButtonPauseMs);
    m_surface.EnableDetect(false);
    m_clock.Sleep(kButtonPauseMs);
}

void CUpdateEngine::PushFields()
{
    m_surface.PushFields(m_nPort, m_strUsbPort);
}

void CUpdateEngine::FailWith(const QString& text, ECommandOutcome outcome)
{
    m_nTransferState = kTransferIdle; // no tick may send a frame while the failure is shown
    ShowStatus(text, EStatusKind::Failure);
    Finish(outcome);
}
