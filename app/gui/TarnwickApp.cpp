/*
 * Starts the window program. StartInfoText answers --help and --version from the argument list
 * alone. InitInstance takes the per-user single-instance lock, reads the settings and runs the
 * main dialog modally, with an engine factory built on the system clock, the system serial devices
 * and a port enumerator. A second copy only shows its notice and returns.
 */
#include "app/gui/TarnwickApp.h"

#include "settings/Settings.h"
#include "app/SingleInstance.h"
#include "app/host/EngineHost.h"
#include "link/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/PrintableText.h"
#include "platform/SerialDevice.h"
#include "ui/dialog/TarnwickDlg.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {
// The notice goes to stderr as well as to the box, so a run with nobody watching still leaves it.
// The box accepts itself when the variable holds a non-negative number: "0" closes it as soon as
// its loop runs, while a missing or non-numeric value waits for the user.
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

std::optional<QString> StartInfoText(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // Scanning stops at "--", so "tarnwick -- --help" opens the window instead of printing
        // help.
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--version"))
            return QStringLiteral("tarnwick " TARNWICK_VERSION "\n");
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return QStringLiteral(
                "Usage: tarnwick [--help | --version]\n"
                "Opens Tarnwick's window: detect an Orvane Raduvavivov data logger on its USB\n"
                "serial port or on an RS232 cable, and put the firmware carried in Tarnwick\n"
                "onto it. Only one copy runs per user; a second start says so and ends.\n"
                "  -h, --help   show this help and end\n"
                "  --version    show the version and end\n"
                "Qt's own options, such as -platform NAME, are passed on to Qt.\n"
                "For scripts and machines without a display, see tarnwick-cli(1).\n");
    }
    return std::nullopt;
}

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
    // Acquire succeeded without holding a lock. The window still opens, after warning that nothing
    // refuses a second copy.
    if (!instanceLock.NotLockedReason().isEmpty()) {
        // The paths come from the environment: shown as text, never as terminal codes.
        const QString text = QStringLiteral("tarnwick: no single-instance lock could be taken (%1); "
                                            "a second copy started now would not be refused.\n")
                                 .arg(PrintableText(instanceLock.NotLockedReason()));
        std::fputs(text.toLocal8Bit().constData(), stderr);
    }
    // Read mode, before the dialog, which takes m_settings by reference.
    ExchangeSettings(1);

    CEnumSerialPorts portEnum;
    // The factory keeps references to the clock, the settings and portEnum. Declaring portEnum
    // before the dialog keeps it alive until the dialog and its engines are gone.
    CTarnwickDlg dialog(m_settings,
                        WindowEngineFactory(SystemClock(), m_settings, SystemSerialDeviceFactory(), portEnum));
    dialog.exec();
    // The result is false whatever the dialog returned.
    return false;
}
