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

// One listed port: its own COM name (the port directory entry's, or the one the driver
// recorded) and the name it shows.
struct SListedPort {
    // An empty string is a record without a port of its own; the
    // record_without_port_passes_to_next case shows discovery then moves on to the next record.
    const char* port;
    const char* friendly;
};

// The port is read as Latin-1 but the display name as UTF-8, so the non-ASCII letters in the last
// two cases reach discovery as single letters and not as byte pairs.
QList<SSerInfo> PortsListed(const std::vector<SListedPort>& listed)
{
    QList<SSerInfo> ports;
    for (const SListedPort& entry : listed) {
        SSerInfo info;
        info.strPort = QString::fromLatin1(entry.port);
        info.strFriendly = QString::fromUtf8(entry.friendly);
        ports.append(info);
    }
    return ports;
}

// One table row: the listed ports, then the COM number FindLoggerUsbPortIn must return (-1 when no
// record qualifies) and the type and model it must leave behind (0 and empty on a miss).
struct SFindCase {
    const char* title;
    std::vector<SListedPort> ports;
    int port;
    int type;
    const char* model;
};

// Test names and failure messages show the case title, not the record's bytes.
void PrintTo(const SFindCase& c, std::ostream* out)
{
    *out << c.title;
}

// Parameterised over kFindCases; the instantiation names each test after its case title, so titles
// must be unique and use only letters, digits and underscores.
class FindLoggerUsbPort : public ::testing::TestWithParam<SFindCase> {};

TEST_P(FindLoggerUsbPort, PicksByPatternOrderAndTheRecordsOwnPort)
{
    const SFindCase& c = GetParam();
    // Both outputs start at values no case expects, so every case, a miss included, proves the
    // function writes them; on a miss they must come back as 0 and empty.
    int type = -99;
    QString model = QStringLiteral("stale");
    EXPECT_EQ(FindLoggerUsbPortIn(PortsListed(c.ports), type, model), c.port);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(model, QString::fromLatin1(c.model));
}

// Traced: in only_first_com_counts the first "COM" is followed by 'P', so no number is read and
// the later "(COM4)" never counts; in huge_number_is_no_port the digits run past int's range and
// give no port; both records of com_without_number_passes fail, though they share COM6; in
// usb_without_uart_only_first_patterns the two names lacking UART are passed over, and only
// VK3550B's pattern, which needs no UART, takes COM9.
const SFindCase kFindCases[] = {
    {"exact", {{"COM7", "VK3400 USB UART (COM7)"}}, 7, 7, "VK3400"},
    {"any_letter_case", {{"COM7", "vk3400 Usb uArt (com7)"}}, 7, 7, "VK3400"},
    {"pattern_order_beats_port_order",
     {{"COM3", "VK3100 USB UART (COM3)"}, {"COM9", "VK3400 USB UART (COM9)"}}, 9, 7, "VK3400"},
    {"vk3550b_wins_over_all",
     {{"COM2", "VK3400 USB UART (COM2)"}, {"COM11", "VK3550B Logger USB (COM11)"}}, 11, 15, "VK3550B"},
    {"vk3100b_taken_by_its_own_pattern", {{"COM4", "VK3100B USB UART (COM4)"}}, 4, 12, "VK3100B"},
    {"multichannel_without_usb", {{"COM5", "VK3550 Multichannel Logger (COM5)"}}, 5, 6, "VK3550"},
    {"grdx_graphing_before_grdx",
     {{"COM6", "GRDX USB UART (COM6)"}, {"COM8", "GRDX Graphing USB UART (COM8)"}}, 8, 13, "GRDX"},
    {"vkarr_model_name", {{"COM12", "VKARR USB UART (COM12)"}}, 12, 29, "VK3ARR"},
    {"no_com_passes_to_next_record",
     {{"COM4", "VK3400 USB UART"}, {"COM5", "VK3400 USB UART (COM5)"}}, 5, 7, "VK3400"},
    {"com_without_number_passes",
     {{"COM6", "VK3400 USB UART (COM)"}, {"COM6", "VK3400 USB UART (COMx)"}}, -1, 0, ""},
    {"only_first_com_counts", {{"COM4", "VK3400 USB UART COMPORT (COM4)"}}, -1, 0, ""},
    {"spaces_after_com_skipped", {{"COM21", "VK3400 USB UART COM  21"}}, 21, 7, "VK3400"},
    {"port_zero_is_no_port", {{"COM0", "VK3400 USB UART (COM0)"}}, -1, 0, ""},
    {"huge_number_is_no_port", {{"COM99999999999", "VK3400 USB UART (COM99999999999)"}}, -1, 0, ""},
    {"usb_without_uart_only_first_patterns",
     {{"COM3", "VK3400 USB Serial (COM3)"}, {"COM4", "VK3100 USB (COM4)"}, {"COM9", "VK3550B Logger USB (COM9)"}},
     9, 15, "VK3550B"},
    {"usb_without_uart_nothing", {{"COM3", "VK3400 USB Serial (COM3)"}}, -1, 0, ""},
    {"unrelated_ports", {{"COM1", "Communications Port (COM1)"}, {"COM5", "USB Serial Port (COM5)"}}, -1, 0, ""},
    {"no_ports", {}, -1, 0, ""},
    // The port comes from the record: a name can only agree with it, never point elsewhere.
    {"name_points_at_another_port", {{"COM201", "VK3400 USB UART COM210 (COM201)"}}, -1, 0, ""},
    {"parenthesis_names_another_port", {{"COM201", "VK3400 USB UART (COM201) (COM210)"}}, -1, 0, ""},
    {"driver_port_name_differs_from_display", {{"COM7", "VK3400 USB UART (COM10)"}}, -1, 0, ""},
    {"record_without_port_passes_to_next",
     {{"", "VK3400 USB UART (COM7)"}, {"COM8", "VK3400 USB UART (COM8)"}}, 8, 7, "VK3400"},
    {"other_port_in_name_passes_to_next",
     {{"COM201", "VK3400 USB UART COM210 (COM201)"}, {"COM202", "VK3400 USB UART (COM202)"}}, 202, 7, "VK3400"},
    // Letter case is ASCII's, as the udev rule has it: the long s is no S, the dotless i no I.
    {"long_s_is_not_s", {{"COM201", "VK3400 U\u017Fb UART (COM201)"}}, -1, 0, ""},
    {"dotless_i_is_not_i", {{"COM201", "VK3550 Mult\u0131channel Logger (COM201)"}}, -1, 0, ""},
};

// The generator returns the case title, which becomes the test's name.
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
    // Only a trailing " (<own port>)" is cut from the description: "ABC (COM3)" gives "ABC", while
    // no blank before it, text after it or nothing before it keeps the whole name; an empty
    // display name is filled with the port name, and with no port both stay empty.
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
        // One default record per case, filled from the row before CompletePortRecords runs.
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
    // The tree lives only as long as this object, because QTemporaryDir deletes it on destruction;
    // the enumerator has to read it first.
    QString Root() const { return m_dir.path(); }

    // Builds devices/<devicePath>/interface/<name>, puts the product file two directories above
    // that tty directory, and links class/tty/<name>/device to it; ttyACM0 under usb1/1-2 gives
    // class/tty/ttyACM0/device pointing to devices/usb1/1-2/interface/ttyACM0.
    void AddTty(const QString& name, const QString& devicePath, const QString& usbProduct = {})
    {
        const QString deviceDir = Root() + QStringLiteral("/devices/") + devicePath;
        QDir().mkpath(deviceDir + QStringLiteral("/interface/") + name);
        // The trailing newline has to be trimmed by the reader: the expected description is
        // "VK3400 USB UART" without it.
        if (!usbProduct.isEmpty())
            WriteFile(deviceDir + QStringLiteral("/product"), usbProduct + QLatin1Char('\n'));
        const QString ttyDir = Root() + QStringLiteral("/class/tty/") + name;
        QDir().mkpath(ttyDir);
        QFile::link(deviceDir + QStringLiteral("/interface/") + name, ttyDir + QStringLiteral("/device"));
    }

    // The port type a UART driver reports; 0 when no chip answers in that slot.
    void SetUartType(const QString& name, int type)
    {
        // Written beside the device link, in class/tty/<name>/type.
        WriteFile(Root() + QStringLiteral("/class/tty/") + name + QStringLiteral("/type"),
                  QString::number(type) + QLatin1Char('\n'));
    }

    // A tty entry with no device link; tty1 is added this way in the merge test and is absent from
    // its expected list.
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

// The fields checked for each merged record; usb is compared with bUsb, which is 1 only for the
// sysfs USB device.
struct SExpectedPort {
    QString devicePath;
    QString port;
    QString friendly;
    int usb;
    QString description;
};

TEST(EnumeratePorts, MergesSysfsAndPortDirectoryInComOrder)
{
    // The pty pairs give the port directory real slave devices to point at.
    CTempPortDirectory portDir;
    CPtyPair simulator;
    CPtyPair plain;
    CPtyPair replacement;
    ASSERT_TRUE(simulator.IsValid() && plain.IsValid() && replacement.IsValid());

    CFakeSysfs sysfs;
    // Of the sysfs entries only ttyS0 (as COM1) and ttyACM0 (as COM65) appear in the expected
    // list: the empty slot, ttyUSB0, ttyS40, rfcomm0 and tty1 are all absent.
    sysfs.AddTty(QStringLiteral("ttyS0"), QStringLiteral("platform/serial8250"));
    sysfs.SetUartType(QStringLiteral("ttyS0"), 4);
    sysfs.AddTty(QStringLiteral("ttyS1"), QStringLiteral("platform/serial8250"));
    sysfs.SetUartType(QStringLiteral("ttyS1"), 0); // empty slot
    sysfs.AddTty(QStringLiteral("ttyUSB0"), QStringLiteral("usb1/1-1"), QStringLiteral("Generic Adapter"));
    sysfs.AddTty(QStringLiteral("ttyACM0"), QStringLiteral("usb1/1-2"), QStringLiteral("VK3400 USB UART"));
    sysfs.AddTty(QStringLiteral("ttyS40"), QStringLiteral("platform/serial8250"));  // no COM number
    sysfs.AddTty(QStringLiteral("rfcomm0"), QStringLiteral("bluetooth/hci0"));       // no COM number
    sysfs.AddTtyWithoutDevice(QStringLiteral("tty1"));

    // A registered name becomes "<name> (COMn)" as the display text and stays the description, as
    // COM33's "Bench Port" shows; COM5, registered with no name, gets "COM5" for both.
    ASSERT_TRUE(portDir.Register(200, simulator.SlavePath(), QStringLiteral("VK3100 USB UART")));
    ASSERT_TRUE(portDir.Register(5, plain.SlavePath()));
    ASSERT_TRUE(portDir.Register(33, replacement.SlavePath(), QStringLiteral("Bench Port")));
    // This entry points at a path that does not exist, and COM7 is not expected.
    ASSERT_TRUE(portDir.Register(7, portDir.Path() + QStringLiteral("/unplugged")));
    // Neither the lower-case "com6" nor the zero-padded "COM06" link is expected, though both lead
    // to a live pty.
    QFile::link(plain.SlavePath(), portDir.Path() + QStringLiteral("/com6"));
    QFile::link(plain.SlavePath(), portDir.Path() + QStringLiteral("/COM06"));

    // Ascending COM number whatever the source: 1, 5, 33, 65, 200.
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
    // A stale record beforehand; the size checks show EnumeratePorts replaces the list rather than
    // appending to it.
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
    // Neither path exists, so both the sysfs tree and the port directory are missing.
    QTemporaryDir empty;
    const CEnumSerialPorts enumerator(empty.path() + QStringLiteral("/no-sysfs"),
                                      empty.path() + QStringLiteral("/no-ports"));
    // Three default records, all of which must be gone afterwards.
    QList<SSerInfo> ports(3);
    EXPECT_EQ(enumerator.EnumeratePorts(ports), 0);
    EXPECT_TRUE(ports.isEmpty());

    // Non-zero, non-empty inputs show that a miss resets both outputs.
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

    // Constructed without paths, yet it finds the COM200 entry registered through portDir.
    const CEnumSerialPorts enumerator;
    int type = 0;
    QString model;
    EXPECT_EQ(enumerator.FindLoggerUsbPort(type, model), 200);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(model, QStringLiteral("VK3400"));
}

} // namespace
