#include "update/UpdateEngine.h"

#include "catalogue/FirmwareImage.h"
#include "link/CommPort.h"
#include "link/PortDiscovery.h"

#include <algorithm>
#include <new>

QString UpperAscii(const QString& text)
{
    QString upper = text;
    for (QChar& ch : upper)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - (u'a' - u'A'));
    return upper;
}

CUpdateEngine::CUpdateEngine(IDialogSurface& surface, IClock& clock, SAppSettings& settings,
                             SerialDeviceFactory deviceFactory, const CEnumSerialPorts& portEnum)
    : m_loadImage(LoadFirmwareImage),
      m_surface(surface),
      m_clock(clock),
      m_settings(settings),
      m_deviceFactory(std::move(deviceFactory)),
      m_portEnum(portEnum)
{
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
    return m_pImage != nullptr;
}

void CUpdateEngine::ReleaseImageBuffer()
{
    delete[] m_pImage;
    m_pImage = nullptr;
    m_nImageSize = 0;
}

void CUpdateEngine::ClosePort()
{
    if (m_pPort) {
        m_pPort->Close();
        delete m_pPort;
        m_pPort = nullptr;
    }
    EnableButtons();
    PushFields();
    m_surface.SetProgress(0);
}

void CUpdateEngine::StopTransfer()
{
    m_nTransferState = kTransferIdle;
    ClosePort();
}

bool CUpdateEngine::BeginCommand()
{
    if (m_nTransferState != kTransferIdle)
        return false; // the buttons are disabled during a transfer; a stray call must not disturb it
    DisableButtons();
    if (!m_pPort)
        m_pPort = new CCommPort(m_deviceFactory);
    return true;
}

void CUpdateEngine::ShowStatus(const QString& text, COLORREF back)
{
    m_surface.SetStatusText(text);
    m_surface.SetStatusBackColour(back);
}

void CUpdateEngine::EnableButtons()
{
    m_surface.EnableDownload(true);
    m_surface.EnableDetect(true);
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

void CUpdateEngine::FailWith(const QString& text)
{
    m_nTransferState = kTransferIdle;
    ShowStatus(text, kLightRed);
    ClosePort();
    EnableButtons();
}
