// Port discovery on Windows, through the device-setup interface, against COM ports registered in
// Wine's device database as a port driver registers them.
#include "WineComPortRegistry.h"
#include "WineLoggerSim.h"

#include "link/PortDiscovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every device these tests register has an instance id under this prefix, so that what a
// crashed run left behind can be told from anyone else's ports and removed.
const std::wstring kInstancePrefix = L"USB\\VID_1A2B&PID_7E00\\TWT";

// The length limit of a device's names as discovery reads them: 255 characters.
constexpr int kLongestName = 255;

// One registered port; a null text is a property the device does not have.
struct SDevice {
    const wchar_t* friendly;
    const wchar_t* description;
    const wchar_t* location;
    // The port name the driver recorded, which becomes the record's strPort; Register stores a
    // null one as an empty name.
    const wchar_t* portName;
};

// Only null becomes nullopt; L"" stays a present but empty property, which the empty_description
// cases rely on.
std::optional<std::wstring> Optional(const wchar_t* text)
{
    return text ? std::optional<std::wstring>(text) : std::nullopt;
}

// The prefix is 23 characters, and resize pads it with 'x' to exactly length: 255 gives 232 x's,
// and the name still matches VK3400's pattern with COM6.
std::wstring FriendlyOfLength(int length)
{
    std::wstring name = L"VK3400 USB UART (COM6) ";
    name.resize(size_t(length), L'x');
    return name;
}

class WinPortDiscovery : public ::testing::Test {
protected:
    // gtest makes a new fixture for each test, so this runs before every case.
    void SetUp() override
    {
        if (!RunningUnderWine())
            GTEST_SKIP() << "registers devices, which only a Wine prefix may be given";
        // An empty returned string means the removal succeeded; anything else is the error text
        // shown with the failure.
        for (const std::wstring& id : FindWineDevicesByInstancePrefix(kInstancePrefix))
            ASSERT_EQ(RemoveWineDevice(id), L"") << "left over from an earlier run";
        QList<SSerInfo> ports;
        // The prefix must list no ports of its own, so that every count a case expects is of its
        // own devices alone.
        ASSERT_EQ(CEnumSerialPorts().EnumeratePorts(ports), 0)
            << "the prefix has COM ports of its own, first: " << ports.value(0).strFriendly.toStdString();
    }

    // ASSERT_EQ here only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void Register(const std::vector<SDevice>& devices)
    {
        for (const SDevice& device : devices) {
            SWineComPort port;
            // Ids run from TWT1 upward within each test, since the counter lives in the fixture.
            port.instanceId = kInstancePrefix + std::to_wstring(m_nextInstance++);
            port.portName = device.portName ? device.portName : L"";
            port.friendlyName = Optional(device.friendly);
            port.description = Optional(device.description);
            port.location = Optional(device.location);
            ASSERT_EQ(m_ports.Add(port), L"");
        }
    }

    CWineComPortSet m_ports;
    int m_nextInstance = 1;
};

TEST_F(WinPortDiscovery, FindsTheLoggerByTheNameItsDriverGaveIt)
{
    ASSERT_NO_FATAL_FAILURE(
        Register({{L"VK3400 USB UART (COM7)", L"VK3400 USB UART", L"USB Device", L"COM7"}}));

    const CEnumSerialPorts enumerator;
    int type = -1;
    QString model;
    EXPECT_EQ(enumerator.FindLoggerUsbPort(type, model), 7);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(model, QStringLiteral("VK3400"));

    // The stale record must be replaced, leaving exactly one.
    QList<SSerInfo> ports = {SSerInfo{QStringLiteral("left over"), {}, {}, 0, {}, {}}};
    ASSERT_EQ(enumerator.EnumeratePorts(ports), 1);
    const SSerInfo& port = ports[0];
    EXPECT_TRUE(port.strDevicePath.startsWith(QStringLiteral("\\\\?\\usb#"), Qt::CaseInsensitive))
        << port.strDevicePath.toStdString();
    // The tail is the well-known device interface class GUID for COM ports.
    EXPECT_TRUE(port.strDevicePath.endsWith(QStringLiteral("{86e0d1e0-8089-11d0-9ce4-08003e301f73}"),
                                            Qt::CaseInsensitive));
    EXPECT_EQ(port.strPort, QStringLiteral("COM7"));
    EXPECT_EQ(port.strFriendly, QStringLiteral("VK3400 USB UART (COM7)"));
    // 1 because the device's location is "USB Device".
    EXPECT_EQ(port.bUsb, 1);
    EXPECT_EQ(port.strDescription, QStringLiteral("VK3400 USB UART"));

    // Gone from the list as soon as the device is.
    ASSERT_EQ(m_ports.RemoveAll(), L"");
    // The same enumerator, asked again, no longer finds anything, so nothing from the first call
    // is kept.
    EXPECT_EQ(enumerator.FindLoggerUsbPort(type, model), -1);
}

struct SFindCase {
    const char* title;
    std::vector<SDevice> devices;
    int pinnedPort; // 0: every port
    // Pinning does not shrink this count: pinned_to_the_other_logger still lists 2.
    int listed;     // records EnumeratePorts gives
    int port;
    int type;
    const char* model;
};

// Test names and failure messages show the case title, not the record's bytes.
void PrintTo(const SFindCase& c, std::ostream* out)
{
    *out << c.title;
}

class WinPortDiscoveryFind : public WinPortDiscovery, public ::testing::WithParamInterface<SFindCase> {};

TEST_P(WinPortDiscoveryFind, PicksThePortAsTheDescribedMatching)
{
    const SFindCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Register(c.devices));
    CEnumSerialPorts enumerator;
    // With 3 pinned, FindLoggerUsbPort gives COM3 and VK3100's type 8, although VK3400's pattern
    // is tried first.
    enumerator.PinToPort(c.pinnedPort);
    QList<SSerInfo> ports;
    EXPECT_EQ(enumerator.EnumeratePorts(ports), c.listed);
    int type = -99;
    QString model = QStringLiteral("stale");
    EXPECT_EQ(enumerator.FindLoggerUsbPort(type, model), c.port);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(model, QString::fromLatin1(c.model));
}

// These must stay defined above kFindCases: within one file, initialisation follows definition
// order, so their buffers exist when the table takes c_str().
const std::wstring kLongestFriendly = FriendlyOfLength(kLongestName);
const std::wstring kTooLongFriendly = FriendlyOfLength(kLongestName + 1);

// In display_text_names_another_port the first record's text names COM10 first against a recorded
// COM7, and the second names COM10 against COM9, so both are passed over and COM8 is taken.
const SFindCase kFindCases[] = {
    {"any_letter_case", {{L"vk3400 Usb uArt (com7)", L"x", nullptr, L"COM7"}}, 0, 1, 7, 7, "VK3400"},
    {"pattern_order_beats_port_order",
     {{L"VK3100 USB UART (COM3)", L"VK3100 USB UART", L"USB", L"COM3"},
      {L"VK3400 USB UART (COM9)", L"VK3400 USB UART", L"USB", L"COM9"}},
     0, 2, 9, 7, "VK3400"},
    // The port name the driver recorded pins an engine to its logger.
    {"pinned_to_the_other_logger",
     {{L"VK3100 USB UART (COM3)", L"VK3100 USB UART", L"USB", L"COM3"},
      {L"VK3400 USB UART (COM9)", L"VK3400 USB UART", L"USB", L"COM9"}},
     3, 2, 3, 8, "VK3100"},
    {"no_com_number_passes_to_the_next",
     {{L"VK3400 USB UART", L"x", nullptr, nullptr}, {L"VK3400 USB UART (COM5)", L"x", nullptr, L"COM5"}},
     0, 2, 5, 7, "VK3400"},
    {"only_the_first_com_counts", {{L"VK3400 USB UART COMPORT (COM4)", L"x", nullptr, L"COM4"}}, 0, 1, -1, 0, ""},
    // The port is the one the driver recorded; a display text naming another is passed over.
    {"display_text_names_another_port",
     {{L"VK3400 USB UART COM10 (COM7)", L"x", nullptr, L"COM7"}, {L"VK3400 USB UART (COM10)", L"x", nullptr, L"COM9"},
      {L"VK3400 USB UART (COM8)", L"x", nullptr, L"COM8"}},
     0, 3, 8, 7, "VK3400"},
    {"usb_without_uart_only_the_first_patterns",
     {{L"VK3400 USB Serial (COM3)", L"x", nullptr, L"COM3"}, {L"VK3550B Logger USB (COM9)", L"x", nullptr, L"COM9"}},
     0, 2, 9, 15, "VK3550B"},
    {"usb_without_uart_nothing", {{L"VK3400 USB Serial (COM3)", L"x", nullptr, L"COM3"}}, 0, 1, -1, 0, ""},
    {"no_devices", {}, 0, 0, -1, 0, ""},
    // A device is listed only with both names, each of at most 255 characters.
    {"without_description_skipped", {{L"VK3400 USB UART (COM6)", nullptr, L"USB", L"COM6"}}, 0, 0, -1, 0, ""},
    {"without_friendly_name_skipped", {{nullptr, L"VK3400 USB UART (COM6)", L"USB", L"COM6"}}, 0, 0, -1, 0, ""},
    {"longest_friendly_name", {{kLongestFriendly.c_str(), L"x", nullptr, L"COM6"}}, 0, 1, 6, 7, "VK3400"},
    {"too_long_friendly_name_skipped", {{kTooLongFriendly.c_str(), L"x", nullptr, L"COM6"}}, 0, 0, -1, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, WinPortDiscoveryFind, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.title); });

// One device, and the port, display name, bUsb and description its single record must carry.
struct SRecordCase {
    const char* title;
    SDevice device;
    const char* port;
    const char* friendly;
    int usb;
    const char* description;
};

void PrintTo(const SRecordCase& c, std::ostream* out)
{
    *out << c.title;
}

class WinPortDiscoveryRecord : public WinPortDiscovery, public ::testing::WithParamInterface<SRecordCase> {};

TEST_P(WinPortDiscoveryRecord, FillsTheRecordFromTheDevice)
{
    const SRecordCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Register({c.device}));
    QList<SSerInfo> ports;
    ASSERT_EQ(CEnumSerialPorts().EnumeratePorts(ports), 1);
    EXPECT_EQ(ports[0].strPort, QString::fromLatin1(c.port));
    EXPECT_EQ(ports[0].strFriendly, QString::fromLatin1(c.friendly));
    EXPECT_EQ(ports[0].bUsb, c.usb);
    EXPECT_EQ(ports[0].strDescription, QString::fromLatin1(c.description));
}

// bUsb is 1 only with the location "USB Device"; neither lower-case "usb" nor a hub-port location
// gives 1.
const SRecordCase kRecordCases[] = {
    {"location_usb", {L"A (COM3)", L"A", L"USB Device", L"COM3"}, "COM3", "A (COM3)", 1, "A"},
    {"location_hub_port_not_usb", {L"A (COM3)", L"A", L"Port_#0001.Hub_#0001", L"COM3"}, "COM3", "A (COM3)", 0, "A"},
    {"location_usb_in_lower_case", {L"A (COM3)", L"A", L"usb", L"COM3"}, "COM3", "A (COM3)", 0, "A"},
    {"no_location", {L"A (COM3)", L"A", nullptr, L"COM3"}, "COM3", "A (COM3)", 0, "A"},
    {"no_port_name", {L"A (COM3)", L"A", nullptr, nullptr}, "", "A (COM3)", 0, "A"},
    // An empty description is made from the friendly name.
    {"empty_description_from_friendly", {L"ABC (COM3)", L"", nullptr, L"COM3"}, "COM3", "ABC (COM3)", 0, "ABC"},
    {"empty_description_no_blank", {L"ABC(COM3)", L"", nullptr, L"COM3"}, "COM3", "ABC(COM3)", 0, "ABC(COM3)"},
    {"empty_description_text_after", {L"ABC (COM3) x", L"", nullptr, L"COM3"}, "COM3", "ABC (COM3) x", 0,
     "ABC (COM3) x"},
    {"own_description_kept", {L"ABC (COM3)", L"Own words", nullptr, L"COM3"}, "COM3", "ABC (COM3)", 0, "Own words"},
};

// Named after the case titles, as with the find cases.
INSTANTIATE_TEST_SUITE_P(Table, WinPortDiscoveryRecord, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.title); });

} // namespace
