#pragma once
#include "app/host/EngineHost.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PosixSerialDevice.h"
#include "settings/AppSettings.h"
#include "ui/dialog/TarnwickDlg.h"

// The window as a user runs it against a logger: real time, real serial devices, USB mode, the
// port directory of the process's XDG_CONFIG_HOME. Settings saves go nowhere unless a test says.
struct SRealWindow {
    static SAppSettings UsbMode()
    {
        SAppSettings settings;
        settings.m_bUseUSBPort = 1;
        return settings;
    }

    SRealWindow() { dialog.m_saveSettings = [](SAppSettings&) {}; }

    SAppSettings settings = UsbMode();
    CEnumSerialPorts ports;
    CTarnwickDlg dialog{settings,
                        WindowEngineFactory(SystemClock(), settings, PosixSerialDeviceFactory(), ports)};
};
