#include "app/gui/TarnwickApp.h"

#include "settings/Settings.h"
#include "app/SingleInstance.h"
#include "app/host/EngineHost.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "ui/dialog/TarnwickDlg.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {
void ShowSecondInstanceNotice()
{
    std::fprintf(stderr, "%s\n", kSecondInstanceMessage);
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(kApplicationName),
                    QLatin1String(kSecondInstanceMessage), QMessageBox::Ok);
    bool isNumber = false;
    const int timeoutMs = qEnvironmentVariableIntValue(kNoticeTimeoutEnvVar, &isNumber);
    if (isNumber && timeoutMs >= 0)
        QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
    box.exec();
}
} // namespace

void CTarnwickApp::ExchangeSettings(int bReadMode)
{
    ::ExchangeSettings(m_settings, bReadMode);
}

bool CTarnwickApp::InitInstance()
{
    // Held until the process ends; the kernel drops it even after a crash.
    static CSingleInstanceLock instanceLock;
    if (!instanceLock.Acquire()) {
        ShowSecondInstanceNotice();
        return false;
    }
    ExchangeSettings(1);

    CEnumSerialPorts portEnum;
    CTarnwickDlg dialog(m_settings,
                        WindowEngineFactory(SystemClock(), m_settings, PosixSerialDeviceFactory(), portEnum));
    dialog.exec();
    return false;
}
