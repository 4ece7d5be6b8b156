#pragma once
#include "FakeLogger.h"
#include "RecordingSurface.h"
#include "ScriptedLogger.h"
#include "UsbPortRecord.h"
#include "VirtualClock.h"
#include "settings/AppSettings.h"
#include "catalogue/FirmwareImage.h"
#include "link/PortDiscovery.h"
#include "update/UpdateEngine.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Bytes as readable text: \r, \n and \xHH for anything else outside printable ASCII.
std::string Escaped(const QByteArray& bytes);

// A small exact frame chain whose bodies count up from `seed`.
QByteArray MakeImage(const std::vector<int>& frameBytes, uint8_t seed = 1);

// One engine wired to a scripted logger, a recording surface and a port directory of its own.
class EngineTest : public ::testing::Test {
protected:
    EngineTest();

    // USB mode with one logger port in the port directory.
    void UseUsbPort(int comNumber, const QString& friendlyName);
    // Makes the Download load `image` instead of a carried one, over a buffer filled with
    // `leftoverByte` when set (what a longer image loaded before leaves behind).
    void LoadImageFrom(const QByteArray& image);
    // Runs a Download up to an armed transfer of `image`: a VK3100B on USB, or a VK3100 on
    // RS232, both reporting an outdated firmware so that no question is asked.
    void ArmUsbTransfer(const QByteArray& image);
    void ArmRs232Transfer(const QByteArray& image);
    // Runs timer 1 on the virtual clock until the transfer is no longer armed.
    void RunTransfer(int maxTicks = 100000);

    // Writes the logger received, writes made at the same moment merged: "time:bytes".
    std::vector<std::string> Bursts() const;
    std::vector<std::string> BurstsFrom(uint32_t from) const;
    // Status texts set, "time:text".
    std::vector<std::string> Statuses() const;
    std::vector<std::string> StatusesFrom(uint32_t from) const;

    QList<SSerInfo> m_usbPorts; // what discovery lists
    CVirtualClock clock;
    CScriptedLogger line{clock};
    CFakeLogger logger{line};
    CRecordingSurface surface{clock};
    SAppSettings settings;
    CEnumSerialPorts ports{[this] { return m_usbPorts; }};
    std::optional<uint8_t> leftoverByte;
    CUpdateEngine engine{surface, clock, settings, line.Factory(), ports};
};
