/*
 * Drives the update engine's detection command through the EngineTest fixture. Each test sets up
 * the scripted logger, surface and settings, and calls OnDetect once. It then checks the
 * time-stamped bytes written to the line, the status texts, and the engine snapshot. Parameterised
 * suites map identity strings to model codes, firmware replies to verdicts and colours, port
 * numbers to device names and baud rates, and open refusals to outcomes and explanatory lines.
 * Most tests also confirm that the port object is released and that both buttons are enabled again
 * afterwards.
 */
#include "EngineFixture.h"

#include "link/CommPort.h"
#include "update/OutcomeText.h"


using ::testing::ElementsAre;

namespace {

TEST_F(EngineTest, SilentLoggerInRs232ModeIsReportedAfterBothProbes)
{
    // A number typed in the edit box selects RS232 mode; the test later checks that the number was
    // saved to settings.
    surface.portInEdit = 3;
    engine.OnDetect();

    // Two wake-up pauses, two probes of two silent tries each and the identity request.
    EXPECT_THAT(Bursts(), ElementsAre("202:\\r\\n", "302:\\r\\n", "402:\\r", "2372:\\r",
                                      "4342:#", "4442:# 20", "4942:\\r", "6912:\\r"));
    EXPECT_THAT(Statuses(), ElementsAre("202:Communicating with the logger",
                                        "8882:Logger did not respond. Make sure unit is plugged in"));
    EXPECT_EQ(surface.statusBack, kLightRed);
    EXPECT_EQ(engine.Snapshot().outcome, ECommandOutcome::NotResponding);
    EXPECT_TRUE(surface.downloadEnabled);
    EXPECT_TRUE(surface.detectEnabled);
    // Even with no answer, the port object is cleared and the line is closed exactly once.
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_EQ(line.closes, 1);
    EXPECT_EQ(settings.m_nPortNum, 3);
}

struct SIdentityCase {
    const char* identity;
    int code;
    const char* model;
};

class IdentityToModel : public EngineTest, public ::testing::WithParamInterface<SIdentityCase> {};

TEST_P(IdentityToModel, DetectShowsTheModelOfTheIdentity)
{
    logger.identity = GetParam().identity;
    engine.OnDetect();
    EXPECT_EQ(engine.Snapshot().loggerType, GetParam().code);
    EXPECT_EQ(engine.Snapshot().modelName, QString::fromLatin1(GetParam().model));
    EXPECT_EQ(surface.modelText, QString::fromLatin1(GetParam().model));
    EXPECT_FALSE(engine.Snapshot().portObject);
}

// Several identity forms share a code, such as the three that give 8. A lower-case identity still
// matches, and an identity that matches nothing gives code 0 and the name "Unknown".
INSTANTIATE_TEST_SUITE_P(
    EachModel, IdentityToModel,
    ::testing::Values(SIdentityCase{"LOGGER VK3100B V4.04", 12, "VK3100B"},
                      SIdentityCase{"VW VK3100B", 8, "VK3100"},
                      SIdentityCase{"VW VK3100 V1.73", 8, "VK3100"},
                      SIdentityCase{"LOGGER VK3550", 6, "VK3550"},
                      SIdentityCase{"TILT LOGGER VKT300B", 19, "VKT300B"},
                      SIdentityCase{"TILT LOGGER PM", 11, "PM7710Q"},
                      SIdentityCase{"logger vk3400 v4.03", 7, "VK3400"},
                      SIdentityCase{"GRDX EXTENSOMETER ARRAY LOGGER", 13, "GRDX G"},
                      SIdentityCase{"GRDX GRAPHING LOGGER", 13, "GRDX G"},
                      SIdentityCase{"GRDX CLOSURE STATION", 16, "GRDX C"},
                      SIdentityCase{"LOGGER VK3800", 23, "VK3800"},
                      SIdentityCase{"LOGGER VK5200", 18, "VK5200"},
                      SIdentityCase{"ORVANE GWY NODE", 17, "GWY"},
                      SIdentityCase{"VW VK3650", 26, "VK3650"},
                      SIdentityCase{"ACOUSTIC ZRA", 27, "ZRA4800"},
                      SIdentityCase{"SHAPE ARRAY", 29, "VKARR"},
                      SIdentityCase{"HELLO THERE", 0, "Unknown"}));

TEST_F(EngineTest, UnknownIdentityEndsInDetectionError)
{
    logger.identity = "HELLO THERE";
    engine.OnDetect();
    EXPECT_EQ(surface.statusText, QStringLiteral("Device detection error"));
    EXPECT_EQ(surface.statusBack, kLightRed);
    EXPECT_EQ(engine.Snapshot().outcome, ECommandOutcome::UnknownModel);
    // Once the model is unknown, the version query "F\r\n" is never written.
    EXPECT_FALSE(line.AllWritten().contains("F\r\n"));
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

struct SRegisterCase {
    const char* answer;
    int code;
    const char* model;
};

class Register26Split : public EngineTest, public ::testing::WithParamInterface<SRegisterCase> {};

TEST_P(Register26Split, TellsTheSharedIdentityApart)
{
    // This identity alone does not settle the model, so register 26 is read to choose between two
    // codes.
    logger.identity = "LOGGER VK3550B";
    logger.register26Reply = GetParam().answer;
    engine.OnDetect();

    // Identity read at 1202; two discarded reply lines; then the register query byte by byte.
    const std::vector<std::string> bursts = BurstsFrom(4742);
    // The register query goes out one character every 10 ms (4742 to 4782), the carriage return
    // 110 ms later at 4892, and "BOOT\r\n" about a second after that at 5894.
    ASSERT_GE(bursts.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(bursts.begin(), bursts.begin() + 7),
                ElementsAre("4742:R", "4752:E", "4762: ", "4772:2", "4782:6", "4892:\\r",
                            "5894:BOOT\\r\\n"));
    EXPECT_EQ(engine.Snapshot().loggerType, GetParam().code);
    EXPECT_EQ(surface.modelText, QString::fromLatin1(GetParam().model));
}

// An answer of "02" selects code 25 and "03" selects code 15.
INSTANTIATE_TEST_SUITE_P(Answers, Register26Split,
                         ::testing::Values(SRegisterCase{"26 = 02", 25, "VK3600"},
                                           SRegisterCase{"26 = 03", 15, "VK3550B"}));

TEST_F(EngineTest, UnusableRegisterAnswerIsADetectionError)
{
    logger.identity = "LOGGER VK3550B";
    // An answer not in the "26 = NN" form leaves the type at 0 and ends the same way as an unknown
    // identity, with no version query.
    logger.register26Reply = "000002";
    engine.OnDetect();
    EXPECT_EQ(engine.Snapshot().loggerType, 0);
    EXPECT_EQ(surface.statusText, QStringLiteral("Device detection error"));
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_FALSE(line.AllWritten().contains("F\r\n"));
}

TEST_F(EngineTest, LoggerInItsBootloaderIsNotAskedForVersions)
{
    logger.identity = "LOGGER VK3400 BOOTLOADER V2.01";
    logger.inBootloader = true;
    engine.OnDetect();

    EXPECT_EQ(engine.Snapshot().bootloader, 1);
    // The version 2.01 is read from the identity text itself, since a logger in its bootloader is
    // not queried further.
    EXPECT_FLOAT_EQ(engine.Snapshot().bootloaderVersion, 2.01f);
    // The identity request at 1102 is the last write; no firmware version query follows it.
    EXPECT_THAT(Bursts(), ElementsAre("202:\\r\\n", "302:\\r\\n", "402:\\r", "502:#", "602:# 20",
                                      "1102:\\r"));
    EXPECT_EQ(surface.statusText, QStringLiteral("No firmware in device.\nProceed to download."));
    // White, not red: a device holding only its bootloader is reported as ready for a download
    // rather than as a failure.
    EXPECT_EQ(surface.statusBack, kWhite);
    EXPECT_EQ(engine.Snapshot().outcome, ECommandOutcome::NoFirmware);
    EXPECT_FALSE(engine.Snapshot().portObject);
}

struct SVersionCase {
    const char* reply;
    const char* status;
    COLORREF back;
    ECommandOutcome outcome;
};

class DetectVersionReport : public EngineTest, public ::testing::WithParamInterface<SVersionCase> {};

TEST_P(DetectVersionReport, ComparesWithTheCarriedVersion)
{
    logger.identity = "LOGGER VK3100B";
    logger.firmwareReply = GetParam().reply;
    engine.OnDetect();

    // "Device detected successfully" at 1304, a second's pause, then the version query.
    EXPECT_THAT(BurstsFrom(1304), ElementsAre("2306:F\\r\\n"));
    // The verdict appears 100 ms after the version query at 2306.
    EXPECT_THAT(StatusesFrom(1304),
                ElementsAre("1304:Device detected successfully",
                            "2306:Communicating with the logger",
                            "2406:" + Escaped(QByteArray(GetParam().status))));
    EXPECT_EQ(surface.statusBack, GetParam().back);
    EXPECT_EQ(engine.Snapshot().outcome, GetParam().outcome);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
    // Detection alone never moves the progress bar.
    EXPECT_EQ(surface.progress, 0);
}

// Replies are compared with the carried 4.04. An equal version gives green, while newer and older
// versions both give red, the older one with a prompt to download. A reply with text before "F,"
// is unreadable and ends as NotResponding.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectVersionReport,
    ::testing::Values(
        SVersionCase{"F,4.04", "Current firmware 4.04 detected.\nUpgrade not required.", kLightGreen,
                     ECommandOutcome::VersionRead},
        SVersionCase{"F,4.10", "Newer firmware 4.10 detected.\nDowngrade not recommended.",
                     kLightRed, ECommandOutcome::VersionRead},
        SVersionCase{"F,1.50",
                     "Outdated firmware 1.50 detected.\nClick \"Download\" button to upgrade to "
                     "4.04.",
                     kLightRed, ECommandOutcome::VersionRead},
        SVersionCase{"FIRMWARE F,1.73", "Firmware detection error", kLightRed,
                     ECommandOutcome::NotResponding}));

struct SPortCase {
    bool usb;
    int number;
    const char* deviceName;
    uint32_t baud;
};

class PortNaming : public EngineTest, public ::testing::WithParamInterface<SPortCase> {};

TEST_P(PortNaming, OpensTheNamedDeviceAtTheModesBaudRate)
{
    // USB mode is set up through a port record added by UseUsbPort; RS232 mode through the edit
    // box.
    if (GetParam().usb)
        UseUsbPort(GetParam().number, QStringLiteral("VK3400 USB UART"));
    else
        surface.portInEdit = GetParam().number;
    logger.identity = "LOGGER VK3400";
    engine.OnDetect();

    ASSERT_EQ(line.opens.size(), 1u);
    EXPECT_EQ(line.opens[0].name, QString::fromLatin1(GetParam().deviceName));
    EXPECT_EQ(line.opens[0].baud, GetParam().baud);
    if (GetParam().usb) {
        EXPECT_EQ(engine.Snapshot().usbPort, GetParam().number);
        EXPECT_EQ(surface.pushedUsbPort, QString::number(GetParam().number));
        EXPECT_EQ(settings.m_nPortNum, 0); // the RS232 setting is left alone
    } else {
        EXPECT_EQ(settings.m_nPortNum, GetParam().number);
    }
}

// RS232 opens at 115200 and USB at 921600. Port 9 opens by its bare name, while 12 and 200 take
// the "\\.\" prefix.
INSTANTIATE_TEST_SUITE_P(Modes, PortNaming,
                         ::testing::Values(SPortCase{false, 9, "COM9", 115200},
                                           SPortCase{false, 12, "\\\\.\\COM12", 115200},
                                           SPortCase{true, 9, "COM9", 921600},
                                           SPortCase{true, 200, "\\\\.\\COM200", 921600}));

TEST_F(EngineTest, UsbModeWithoutLoggerPortOpensNothing)
{
    // USB mode is switched on, but no USB port record exists, so there is nothing to open.
    settings.m_bUseUSBPort = 1;
    engine.OnDetect();
    EXPECT_TRUE(line.opens.empty());
    EXPECT_EQ(surface.statusText, QStringLiteral("Error: No USB device found."));
    EXPECT_EQ(surface.statusBack, kLightRed);
    EXPECT_EQ(engine.Snapshot().outcome, ECommandOutcome::NoLogger);
    EXPECT_FALSE(engine.Snapshot().portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

// What the system told of the holders: the search's end, then pid and program of each found.
SDeviceHolders Holders(EHolderSearch search, std::initializer_list<SHoldingProcess> processes = {})
{
    SDeviceHolders holders;
    holders.search = search;
    holders.processes = processes;
    return holders;
}

// By default holders, group and kind are left empty, which the cases use to mean the system said
// nothing about them.
SOpenRefusal Refusal(const QString& device, const SDeviceHolders& holders = {}, const char* group = "",
                     const char* kind = "")
{
    SOpenRefusal refusal;
    refusal.device = device;
    refusal.holders = holders;
    refusal.accessGroup = QString::fromLatin1(group);
    refusal.notSerialKind = QString::fromLatin1(kind);
    return refusal;
}

struct SOpenCase {
    const char* name;
    ESerialResult result;
    SOpenRefusal refusal;
    ECommandOutcome outcome;
    const char* failure;
    const char* why; // the line below the status; empty: none
};

// GoogleTest then prints only the case name instead of dumping the struct's bytes.
void PrintTo(const SOpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpenFailure : public EngineTest, public ::testing::WithParamInterface<SOpenCase> {};

// The status stays the one the window has always shown; the outcome says which failure, and
// the line made from it says why and what to do.
TEST_P(OpenFailure, KeepsTheStatusAndSaysWhichFailureAndWhy)
{
    const SOpenCase& c = GetParam();
    surface.portInEdit = 5;
    line.openResult = c.result;
    line.openRefusal = c.refusal;
    engine.OnDetect();

    const SEngineSnapshot snapshot = engine.Snapshot();
    EXPECT_EQ(surface.statusText, QStringLiteral("Error: COM5 in use or does not exist."));
    EXPECT_EQ(surface.statusBack, kLightRed);
    EXPECT_EQ(snapshot.outcome, c.outcome);
    EXPECT_TRUE(IsFailure(snapshot.outcome));
    EXPECT_EQ(FailureText(snapshot.outcome), QString::fromLatin1(c.failure));
    // OpenRefusalText builds the line from the snapshot alone; cases with an empty why expect no
    // line at all.
    EXPECT_EQ(OpenRefusalText(snapshot), QString::fromUtf8(c.why));
    // A refused open writes no byte to the line.
    EXPECT_TRUE(line.writes.empty());
    EXPECT_FALSE(snapshot.portObject);
    EXPECT_TRUE(surface.downloadEnabled && surface.detectEnabled);
}

const QString kNode = QStringLiteral("/dev/ttyUSB0");

// A control byte in a holder's name is dropped from the line. A holder without a program name is
// listed by pid alone, and two holders switch to plural wording. NotFound gives the wording for a
// holder this user cannot see, and a refusal without a search gives the "does not say which"
// wording. IoError maps to NoLogger with no line, and an empty refusal gives no line even when
// busy. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Errors, OpenFailure,
    ::testing::Values(
        SOpenCase{"Missing", ESerialResult::NoDevice, Refusal(kNode), ECommandOutcome::NoPort, "no port",
                  "No such port: there is no /dev/ttyUSB0 on this computer."},
        SOpenCase{"NotSerial", ESerialResult::NotSerial, Refusal(kNode, {}, "", "a FIFO"),
                  ECommandOutcome::NoPort, "no port", "Not a serial device: /dev/ttyUSB0 is a FIFO."},
        SOpenCase{"BusyHolderNamed", ESerialResult::Busy,
                  Refusal(kNode, Holders(EHolderSearch::Found, {{812, QStringLiteral("minicom")}})),
                  ECommandOutcome::PortBusy, "port busy",
                  "Port busy: /dev/ttyUSB0 is held by process 812 (minicom); end that program, then "
                  "try again."},
        SOpenCase{"BusyHolderNameMadePrintable", ESerialResult::Busy,
                  Refusal(kNode, Holders(EHolderSearch::Found, {{812, QStringLiteral("mini\x1b[2Jcom")}})),
                  ECommandOutcome::PortBusy, "port busy",
                  "Port busy: /dev/ttyUSB0 is held by process 812 (mini[2Jcom); end that program, then "
                  "try again."},
        SOpenCase{"BusyTwoHolders", ESerialResult::Busy,
                  Refusal(kNode, Holders(EHolderSearch::Found, {{700, QString()}, {812, QStringLiteral("minicom")}})),
                  ECommandOutcome::PortBusy, "port busy",
                  "Port busy: /dev/ttyUSB0 is held by process 700 and process 812 (minicom); end those "
                  "programs, then try again."},
        SOpenCase{"BusyHolderUnseen", ESerialResult::Busy, Refusal(kNode, Holders(EHolderSearch::NotFound)),
                  ECommandOutcome::PortBusy, "port busy",
                  "Port busy: another program holds /dev/ttyUSB0, one that this user may not look at; its "
                  "user or the administrator can end it."},
        SOpenCase{"BusyHolderNotTold", ESerialResult::Busy, Refusal(QStringLiteral("COM5")),
                  ECommandOutcome::PortBusy, "port busy",
                  "Port busy: another program holds COM5, and the system does not say which; close it, "
                  "then try again."},
        SOpenCase{"NoAccessGroup", ESerialResult::NoAccess, Refusal(kNode, {}, "dialout"),
                  ECommandOutcome::NoAccess, "no access",
                  "No permission to open /dev/ttyUSB0: join its group (dialout), then log in again."},
        SOpenCase{"NoAccessAdministrator", ESerialResult::NoAccess, Refusal(kNode), ECommandOutcome::NoAccess,
                  "no access", "No permission to open /dev/ttyUSB0: ask the administrator for access to it."},
        SOpenCase{"OtherRefusal", ESerialResult::IoError, Refusal(kNode), ECommandOutcome::NoLogger,
                  "no logger", ""},
        SOpenCase{"NothingTold", ESerialResult::Busy, SOpenRefusal(), ECommandOutcome::PortBusy, "port busy",
                  ""}),
    [](const ::testing::TestParamInfo<SOpenCase>& info) { return std::string(info.param.name); });

} // namespace
