/*
 * Wraps at most one serial device, made by the factory at each Open, and a non-null m_hComm is the
 * open state that every method tests. Open records the outcome of its latest attempt and closes
 * the device again when the time-outs cannot be set.
 */
#include "link/CommPort.h"

CCommPort::CCommPort(SerialDeviceFactory factory) : m_factory(std::move(factory)) {}

CCommPort::~CCommPort()
{
    Close();
}

bool CCommPort::Open(const QString& deviceName, uint32_t baud)
{
    // A second Open while one is open leaves the last-open result and refusal as they were.
    if (m_hComm)
        return false;
    m_lastOpenRefusal = SOpenRefusal{};
    std::unique_ptr<ISerialDevice> device = m_factory ? m_factory() : nullptr;
    if (!device) {
        m_lastOpenResult = ESerialResult::NoDevice;
        return false;
    }
    m_lastOpenResult = device->Open(deviceName, baud);
    if (m_lastOpenResult != ESerialResult::Ok) {
        m_lastOpenRefusal = device->OpenRefusal();
        return false;
    }
    // The device must be held before SetTimeouts, which works only through m_hComm.
    m_hComm = std::move(device);
    if (!SetTimeouts(kOpenTimeoutMs)) {
        m_lastOpenResult = ESerialResult::IoError;
        Close();
        return false;
    }
    return true;
}

bool CCommPort::SetTimeouts(uint32_t ms)
{
    return SetTimeouts(SCommTimeouts{ms, ms, ms, 0, 0});
}

bool CCommPort::SetTimeouts(const SCommTimeouts& timeouts)
{
    return m_hComm && m_hComm->SetTimeouts(timeouts);
}

bool CCommPort::ReadByte(uint8_t& byte)
{
    return m_hComm && m_hComm->Read(&byte, 1).count == 1;
}

void CCommPort::Write(const uint8_t* data, int len)
{
    if (m_hComm && len > 0)
        m_hComm->Write(data, len);
}

void CCommPort::Close()
{
    if (m_hComm) {
        m_hComm->Close();
        m_hComm.reset();
    }
}

QString ComDeviceName(int portNumber)
{
    // Port 3 gives COM3 and port 12 gives \\.\COM12.
    return portNumber <= 9 ? QStringLiteral("COM%1").arg(portNumber)
                           : QStringLiteral("\\\\.\\COM%1").arg(portNumber);
}
