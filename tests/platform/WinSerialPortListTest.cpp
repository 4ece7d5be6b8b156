// The port lists of old Windows systems: the sixteen probed names, and the serial ports of the
// registry's device tree (walked here in a look-alike tree that the test writes).
#include "WineLoggerSim.h"

#include "platform/WinSerialPortList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace {

// Under the local machine hive, where a Wine prefix lets a test write.
const std::wstring kFakeTreeKey = L"Software\\Tarnwick Tests\\Enum";

TEST(WinSerialPortList, ProbeListsTheSixteenNamesWithoutOpeningAnything)
{
    QList<SSerInfo> ports;
    EnumPortsProbe(ports);
    ASSERT_EQ(ports.size(), 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ports[i].strPort, QStringLiteral("COM%1").arg(i + 1));
        EXPECT_EQ(ports[i].strDevicePath, QStringLiteral("\\\\.\\COM%1").arg(i + 1));
        EXPECT_TRUE(ports[i].strFriendly.isEmpty());
        EXPECT_TRUE(ports[i].strDescription.isEmpty());
        EXPECT_EQ(ports[i].bUsb, 0);
    }
}

// One device instance of the look-alike tree: Enum\<enumerator>\<device id>\<instance>.
struct SInstance {
    const wchar_t* path;
    const wchar_t* portName; // null: no PORTNAME value
    const wchar_t* friendlyName;
};

bool WriteText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            DWORD((wcslen(text) + 1) * sizeof(wchar_t)))
        == ERROR_SUCCESS;
}

class CFakeEnumTree {
public:
    ~CFakeEnumTree() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Tarnwick Tests"); }

    bool Add(const SInstance& instance)
    {
        HKEY key = nullptr;
        const std::wstring path = kFakeTreeKey + L"\\" + instance.path;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr)
            != ERROR_SUCCESS)
            return false;
        bool written = true;
        if (instance.portName)
            written = WriteText(key, L"PORTNAME", instance.portName);
        if (instance.friendlyName)
            written = written && WriteText(key, L"FRIENDLYNAME", instance.friendlyName);
        ::RegCloseKey(key);
        return written;
    }
};

TEST(WinSerialPortList, RegistryWalkTakesSerialIdsAndUsbPortsAndReplacesByPortName)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "writes under the local machine hive, which only a Wine prefix may be given";
    CFakeEnumTree tree;
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Tarnwick Tests"); // left over from an earlier run
    // Subkeys are listed in name order: BIOS, ROOT, USBPORTS.
    const SInstance instances[] = {
        {L"BIOS\\*PNP0501\\0C", L"COM1", L"Serial (COM1)"},
        {L"ROOT\\*PNP0500\\0000", L"COM2", nullptr},
        {L"ROOT\\*PNP0501\\0000", L"COM1", L"Communications Port (COM1)"}, // replaces BIOS's COM1
        {L"ROOT\\*PNP0501\\0001", nullptr, L"No port name (COM5)"},       // skipped
        {L"ROOT\\*PNP0400\\0000", L"LPT1", L"Printer Port (LPT1)"},       // not a serial id
        {L"ROOT\\*PNP0501X\\0000", L"COM6", L"Look-alike (COM6)"},        // not exactly a serial id
        {L"USBPORTS\\VID_1A2B\\0001", L"COM7", L"VK3400 USB UART (COM7)"},
    };
    for (const SInstance& instance : instances)
        ASSERT_TRUE(tree.Add(instance)) << QString::fromWCharArray(instance.path).toStdString();

    struct SExpected {
        const char* port;
        const char* friendly;
        int usb;
    };
    const SExpected expected[] = {
        {"COM1", "Communications Port (COM1)", 0},
        {"COM2", "", 0},
        {"COM7", "VK3400 USB UART (COM7)", 1},
    };
    QList<SSerInfo> ports;
    EnumPortsRegistry(ports, QString::fromStdWString(kFakeTreeKey));
    ASSERT_EQ(ports.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(expected[i].port);
        EXPECT_EQ(ports[i].strPort, QString::fromLatin1(expected[i].port));
        EXPECT_EQ(ports[i].strDevicePath, QStringLiteral("\\\\.\\") + QString::fromLatin1(expected[i].port));
        EXPECT_EQ(ports[i].strFriendly, QString::fromLatin1(expected[i].friendly));
        EXPECT_EQ(ports[i].bUsb, expected[i].usb);
        EXPECT_TRUE(ports[i].strDescription.isEmpty());
    }

    QList<SSerInfo> none;
    EnumPortsRegistry(none, QStringLiteral("Software\\Tarnwick Tests\\No Such Tree"));
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
