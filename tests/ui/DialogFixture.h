#pragma once
#include "FakeLogger.h"
#include "EventWait.h"
#include "ModalAnswerer.h"
#include "ScriptedLogger.h"
#include "VirtualClock.h"
#include "settings/AppSettings.h"
#include "link/PortDiscovery.h"
#include "ui/dialog/TarnwickDlg.h"
#include "webcheck/VersionFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The real main window on the virtual clock and the scripted logger, with a port directory of
// its own. Settings saves are recorded instead of written; the online results come from
// `online`; the image buffer is refused while `refuseBuffer` is set.
class DialogTest : public ::testing::Test {
protected:
    DialogTest();
    ~DialogTest() override;

    // Builds the window over the settings as they stand now.
    CTarnwickDlg& Dialog();
    // Shows it, which runs its initialisation.
    CTarnwickDlg& Start();
    // A USB logger port COM<n> with the given description in the port directory, and USB mode.
    void PlugUsbLogger(int comNumber, const QByteArray& description);
    // Clicks a button the way a user does, and lets what it started settle.
    void Click(QWidget* widget);
    // Lets the engine finish the command under way and the window take in what it posted.
    void Settle();
    // Runs a Download of a VK3400 with outdated firmware up to the armed transfer.
    void ArmTransfer();
    // An image of `frames` small frames, which the transfer's 10 ms ticks send in a moment.
    static QByteArray ShortImage(int frames);

    QTemporaryDir m_sysfs;
    QTemporaryDir m_portDir;
    CVirtualClock clock;
    CScriptedLogger line{clock};
    CFakeLogger logger{line};
    SAppSettings settings;
    CEnumSerialPorts ports{m_sysfs.path(), m_portDir.path()};
    std::vector<SAppSettings> saved;
    bool refuseBuffer = false;
    SWebCheckResults online;
    CModalAnswerer boxes;
    // What Download sends instead of the carried image, when not empty; set before Dialog().
    QByteArray image;

private:
    std::unique_ptr<CTarnwickDlg> m_dialog;
};
