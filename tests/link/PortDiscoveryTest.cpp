// Finding the logger's USB port among the listed ports, and listing them from sysfs and the
// port directory.
#include "PtyPair.h"
#include "TempPortDirectory.h"

#include "link/PortDiscovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

QList<SSerInfo> PortsNamed(const std::vector<const char*>& friendlyNames)
{
    QList<SSerInfo> ports;
    for (const char* name : friendlyNames) {
        SSerInfo info;
        info.strFriendly = QString::fromLatin1(name);
        ports.append(info);
    }
    return ports;
}

struct SFindCase {
    const char* title;
    std::vector<const char*> friendlyNames;
    int port;
    int type;
    const char* model;
};

// Test names and failure messages show the case title, not the record's bytes.
void PrintTo(const SFindCase& c, std::ostream* out)
{
    *out << c.title;
}

class FindLoggerUsbPort : public ::testing::TestWithParam<SFindCase> {};

TEST_P(FindLoggerUsbPort, PicksByPatternOrderAndFirstComNumber)
{
    const SFindCase& c = GetParam();
    int type = -99;
    QString model = QStringLiteral("stale");
    EXPECT_EQ(FindLoggerUsbPortIn(PortsNamed(c.friendlyNames), type, model), c.port);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(model, QString::fromLatin1(c.model));
}

const SFindCase kFindCases[] = {
    {"exact", {"VK3400 USB UART (COM7)"}, 7, 7, "VK3400"},
    {"any_letter_case", {"vk3400 Usb uArt (com7)"}, 7, 7, "VK3400"},
    {"pattern_order_beats_port_order", {"VK3100 USB UART (COM3)", "VK3400 USB UART (COM9)"}, 9, 7, "VK3400"},
    {"vk3550b_wins_over_all", {"VK3400 USB UART (COM2)", "VK3550B Logger USB (COM11)"}, 11, 15, "VK3550B"},
    {"vk3100b_taken_by_its_own_pattern", {"VK3100B USB UART (COM4)"}, 4, 12, "VK3100B"},
    {"multichannel_without_usb", {"VK3550 Multichannel Logger (COM5)"}, 5, 6, "VK3550"},
    {"grdx_graphing_before_grdx", {"GRDX USB UART (COM6)", "GRDX Graphing USB UART (COM8)"}, 8, 13, "GRDX"},
    {"vkarr_model_name", {"VKARR USB UART (COM12)"}, 12, 29, "VK3ARR"},
    {"no_com_passes_to_next_record", {"VK3400 USB UART", "VK3400 USB UART (COM5)"}, 5, 7, "VK3400"},
    {"com_without_number_passes", {"VK3400 USB UART (COM)", "VK3400 USB UART (COMx)"}, -1, 0, ""},
    {"only_first_com_counts", {"VK3400 USB UART COMPORT (COM4)"}, -1, 0, ""},
    {"spaces_after_com_skipped", {"VK3400 USB UART COM  21"}, 21, 7, "VK3400"},
    {"port_zero_is_no_port", {"VK3400 USB UART (COM0)"}, -1, 0, ""},
    {"huge_number_is_no_port", {"VK3400 USB UART (COM99999999999)"}, -1, 0, ""},
    {"usb_without_uart_only_first_patterns",
     {"VK3400 USB Serial (COM3)", "VK3100 USB (COM4)", "VK3550B Logger USB (COM9)"}, 9, 15, "VK3550B"},
    {"usb_without_uart_nothing", {"VK3400 USB Serial (COM3)"}, -1, 0, ""},
    {"unrelated_ports", {"Communications Port (COM1)", "USB Serial Port (COM5)"}, -1, 0, ""},
    {"no_ports", {}, -1, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, FindLoggerUsbPort, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(CompletePortRecords, DescriptionLosesOnlyATrailingPortSuffix)
{
    struct SCase {
        const char* port;
        const char* friendly;
        const char* wantFriendly;
        const char* wantDescription;
    };
    const SCase cases[] = {
        {"COM3", "ABC (COM3)", "ABC (COM3)", "ABC"},
        {"COM3", "ABC(COM3)", "ABC(COM3)", "ABC(COM3)"},
        {"COM3", "ABC (COM3) x", "ABC (COM3) x", "ABC (COM3) x"},
        {"COM3", " (COM3)", " (COM3)", " (COM3)"},
        {"COM3", "A (b) (COM3)", "A (b) (COM3)", "A (b) (COM3)"},
        {"COM3", "", "COM3", "COM3"},
        {"", "", "", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.friendly);
        QList<SSerInfo> ports(1);
        ports[0].strPort = QString::fromLatin1(c.port);
        ports[0].strFriendly = QString::fromLatin1(c.friendly);
        CompletePortRecords(ports);
        EXPECT_EQ(ports[0].strFriendly, QString::fromLatin1(c.wantFriendly));
        EXPECT_EQ(ports[0].strDescription, QString::fromLatin1(c.wantDescription));
    }

    // A description that is already there is kept.
    QList<SSerInfo> described(1);
    described[0].strFriendly = QStringLiteral("ABC (COM3)");
    described[0].strDescription = QStringLiteral("Own words");
    CompletePortRecords(described);
    EXPECT_EQ(described[0].strDescription, QStringLiteral("Own words"));
}

// A sysfs look-alike: class/tty/<name>/device links into a devices tree where USB devices
// carry a "product" attribute a few levels above the tty.
class CFakeSysfs {
public:
    QString Root() const { return m_dir.path(); }

    void AddTty(const QString& name, const QString& devicePath, const QString& usbProduct = {})
    {
        const QString deviceDir = Root() + QStringLiteral("/devices/") + devicePath;
        QDir().mkpath(deviceDir + QStringLiteral("/interface/") + name);
        if (!usbProduct.isEmpty())
            WriteFile(deviceDir + QStringLiteral("/product"), usbProduct + QLatin1Char('\n'));
        const QString ttyDir = Root() + QStringLiteral("/class/tty/") + name;
        QDir().mkpath(ttyDir);
        QFile::link(deviceDir + QStringLiteral("/interface/") + name, ttyDir + QStringLiteral("/device"));
    }

    // The port type a UART driver reports; 0 when no chip answers in that slot.
    void SetUartType(const QString& name, int type)
    {
        WriteFile(Root() + QStringLiteral("/class/tty/") + name + QStringLiteral("/type"),
                  QString::number(type) + QLatin1Char('\n'));
    }

    void AddTtyWithoutDevice(const QString& name)
    {
        QDir().mkpath(Root() + QStringLiteral("/class/tty/") + name);
    }

private:
    static void WriteFile(const QString& path, const QString& text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
};

struct SExpectedPort {
    QString devicePath;
    QString port;
    QString friendly;
    int usb;
    QString description;
};

TEST(EnumeratePorts, MergesSysfsAndPortDirectoryInComOrder)
{
    CTempPortDirectory portDir;
    CPtyPair simulator;
    CPtyPair plain;
    CPtyPair replacement;
    ASSERT_TRUE(simulator.IsValid() && plain.IsValid() && replacement.IsValid());

    CFakeSysfs sysfs;
    sysfs.AddTty(QStringLiteral("ttyS0"), QStringLiteral("platform/serial8250"));
    sysfs.SetUartType(QStringLiteral("ttyS0"), 4);
    sysfs.AddTty(QStringLiteral("ttyS1"), QStringLiteral("platform/serial8250"));
    sysfs.SetUartType(QStringLiteral("ttyS1"), 0); // empty slot
    sysfs.AddTty(QStringLiteral("ttyUSB0"), QStringLiteral("usb1/1-1"), QStringLiteral("Generic Adapter"));
    sysfs.AddTty(QStringLiteral("ttyACM0"), QStringLiteral("usb1/1-2"), QStringLiteral("VK3400 USB UART"));
    sysfs.AddTty(QStringLiteral("ttyS40"), QStringLiteral("platform/serial8250"));  // no COM number
    sysfs.AddTty(QStringLiteral("rfcomm0"), QStringLiteral("bluetooth/hci0"));       // no COM number
    sysfs.AddTtyWithoutDevice(QStringLiteral("tty1"));

    ASSERT_TRUE(portDir.Register(200, simulator.SlavePath(), QStringLiteral("VK3100 USB UART")));
    ASSERT_TRUE(portDir.Register(5, plain.SlavePath()));
    ASSERT_TRUE(portDir.Register(33, replacement.SlavePath(), QStringLiteral("Bench Port")));
    ASSERT_TRUE(portDir.Register(7, portDir.Path() + QStringLiteral("/unplugged")));
    QFile::link(plain.SlavePath(), portDir.Path() + QStringLiteral("/com6"));
    QFile::link(plain.SlavePath(), portDir.Path() + QStringLiteral("/COM06"));

    const QList<SExpectedPort> expected = {
        {QStringLiteral("/dev/ttyS0"), QStringLiteral("COM1"), QStringLiteral("COM1"), 0, QStringLiteral("COM1")},
        {plain.SlavePath(), QStringLiteral("COM5"), QStringLiteral("COM5"), 0, QStringLiteral("COM5")},
        {replacement.SlavePath(), QStringLiteral("COM33"), QStringLiteral("Bench Port (COM33)"), 0,
         QStringLiteral("Bench Port")},
        {QStringLiteral("/dev/ttyACM0"), QStringLiteral("COM65"), QStringLiteral("VK3400 USB UART (COM65)"), 1,
         QStringLiteral("VK3400 USB UART")},
        {simulator.SlavePath(), QStringLiteral("COM200"), QStringLiteral("VK3100 USB UART (COM200)"), 0,
         QStringLiteral("VK3100 USB UART")},
    };

    const CEnumSerialPorts enumerator(sysfs.Root(), portDir.Path());
    QList<SSerInfo> ports = {SSerInfo{QStringLiteral("left over"), {}, {}, 0, {}, {}}};
    ASSERT_EQ(enumerator.EnumeratePorts(ports), expected.size());
    ASSERT_EQ(ports.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].port.toStdString());
        EXPECT_EQ(ports[i].strDevicePath, expected[i].devicePath);
        EXPECT_EQ(ports[i].strPort, expected[i].port);
        EXPECT_EQ(ports[i].strFriendly, expected[i].friendly);
        EXPECT_EQ(ports[i].bUsb, expected[i].usb);
        EXPECT_EQ(ports[i].strDescription, expected[i].description);
    }

    // The sysfs logger is matched before the simulated VK3100: pattern order decides.
    int type = 0;
    QString model;
    EXPECT_EQ(enumerator.FindLoggerUsbPort(type, model), 65);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(model, QStringLiteral("VK3400"));
}

TEST(EnumeratePorts, NothingToListGivesNoRecordsAndNoLoggerPort)
{
    QTemporaryDir empty;
    const CEnumSerialPorts enumerator(empty.path() + QStringLiteral("/no-sysfs"),
                                      empty.path() + QStringLiteral("/no-ports"));
    QList<SSerInfo> ports(3);
    EXPECT_EQ(enumerator.EnumeratePorts(ports), 0);
    EXPECT_TRUE(ports.isEmpty());

    int type = 5;
    QString model = QStringLiteral("VK3400");
    EXPECT_EQ(enumerator.FindLoggerUsbPort(type, model), -1);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(model.isEmpty());
}

TEST(EnumeratePorts, DefaultObjectReadsTheUsersPortDirectory)
{
    CTempPortDirectory portDir;
    CPtyPair simulator;
    ASSERT_TRUE(simulator.IsValid());
    ASSERT_TRUE(portDir.Register(200, simulator.SlavePath(), QStringLiteral("VK3400 USB UART")));

    const CEnumSerialPorts enumerator;
    int type = 0;
    QString model;
    EXPECT_EQ(enumerator.FindLoggerUsbPort(type, model), 200);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(model, QStringLiteral("VK3400"));
}

} // namespace
