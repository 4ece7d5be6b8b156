#include "platform/WinSerialPortList.h"

#include <array>
#include <cwchar>

#include <windows.h>
// After windows.h, which it builds on.
#include <setupapi.h>

namespace {

// The COM-port device interface class, which every serial port driver registers its ports in.
constexpr GUID kComPortInterfaceClass = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// The interface detail: the size field and a device path of at most 128 characters with its
// terminator.
constexpr DWORD kInterfaceDetailBytes = 262;
// Friendly name, description and location: up to 255 characters and a terminator each.
constexpr DWORD kPropertyBytes = 512;
// The port name a driver records for its device ("COM7").
constexpr DWORD kPortNameBytes = 128;
// Registry key names of the old device tree.
constexpr DWORD kKeyNameChars = 256;
// PORTNAME and FRIENDLYNAME of the old device tree.
constexpr DWORD kLegacyValueBytes = 128;
// The probe's names: COM1 to COM16.
constexpr int kProbedPorts = 16;

// The NT family's platform identifier in the version structure.
constexpr DWORD kPlatformNt = 2;
// From this major version on the device-setup interface lists the ports.
constexpr DWORD kFirstSetupApiMajorVersion = 5;

const QString kDevicePrefix = QStringLiteral("\\\\.\\");

// The wide text in `buffer` up to its terminator, or up to `bytes` when there is none.
QString WideText(const void* buffer, DWORD bytes)
{
    const auto* text = static_cast<const wchar_t*>(buffer);
    return QString::fromWCharArray(text, qsizetype(wcsnlen(text, bytes / sizeof(wchar_t))));
}

// A text property of the device; false when the device lacks it or it does not fit.
bool ReadDeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property, QString& text)
{
    alignas(wchar_t) std::array<BYTE, kPropertyBytes> buffer{};
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr, buffer.data(),
                                             DWORD(buffer.size()), nullptr))
        return false;
    text = WideText(buffer.data(), DWORD(buffer.size()));
    return true;
}

// The port name the driver wrote into the device's own key ("Device Parameters"); empty
// when there is none.
QString ReadDevicePortName(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    alignas(wchar_t) std::array<BYTE, kPortNameBytes> buffer{};
    DWORD type = 0;
    DWORD size = DWORD(buffer.size());
    const LSTATUS status = ::RegQueryValueExW(key, L"PortName", nullptr, &type, buffer.data(), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return {};
    return WideText(buffer.data(), size);
}

// A value of an old device tree's key as wide text; empty when it is absent or too long.
QString ReadLegacyValue(HKEY key, const wchar_t* name, bool& present)
{
    alignas(wchar_t) std::array<BYTE, kLegacyValueBytes> buffer{};
    DWORD size = DWORD(buffer.size());
    present = ::RegQueryValueExW(key, name, nullptr, nullptr, buffer.data(), &size) == ERROR_SUCCESS;
    return present ? WideText(buffer.data(), size) : QString();
}

// The name of subkey `index` of `key`: false at the end of the list. A name longer than the
// buffer leaves `name` empty, so that it matches nothing and the walk goes on.
bool SubkeyName(HKEY key, DWORD index, QString& name)
{
    std::array<wchar_t, kKeyNameChars> buffer{};
    DWORD length = DWORD(buffer.size());
    const LSTATUS status =
        ::RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) {
        name.clear();
        return true;
    }
    if (status != ERROR_SUCCESS)
        return false;
    name = QString::fromWCharArray(buffer.data(), qsizetype(length));
    return true;
}

HKEY OpenSubkey(HKEY parent, const QString& name)
{
    HKEY key = nullptr;
    if (name.isEmpty()
        || ::RegOpenKeyExW(parent, reinterpret_cast<const wchar_t*>(name.utf16()), 0, KEY_READ, &key)
            != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// The device instances under one device identifier of the old device tree.
void AddPortsFromKey(QList<SSerInfo>& ports, HKEY deviceKey, bool usb)
{
    QString instanceName;
    for (DWORD index = 0; SubkeyName(deviceKey, index, instanceName); ++index) {
        const HKEY instance = OpenSubkey(deviceKey, instanceName);
        if (instance == nullptr)
            continue;
        bool hasPortName = false;
        bool hasFriendlyName = false;
        const QString portName = ReadLegacyValue(instance, L"PORTNAME", hasPortName);
        const QString friendlyName = ReadLegacyValue(instance, L"FRIENDLYNAME", hasFriendlyName);
        ::RegCloseKey(instance);
        if (!hasPortName)
            continue;

        SSerInfo info;
        info.strDevicePath = kDevicePrefix + portName;
        info.strPort = portName;
        info.strFriendly = friendlyName;
        info.bUsb = usb ? 1 : 0;
        // The same port under two identifiers is listed once, as the later one describes it.
        bool replaced = false;
        for (SSerInfo& known : ports) {
            if (known.strPort == portName) {
                known = info;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            ports.append(info);
    }
}

} // namespace

void EnumPortsSetupApi(QList<SSerInfo>& ports)
{
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&kComPortInterfaceClass, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE)
        return;

    alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_W) std::array<BYTE, kInterfaceDetailBytes> detailBuffer{};
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer.data());
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!::SetupDiEnumDeviceInterfaces(devices, nullptr, &kComPortInterfaceClass, index, &interfaceData))
            break;
        // The size field holds the size of the structure's fixed part as the calling program's
        // build sees it: 6 in a 32-bit program, 8 in a 64-bit one, whose structure is padded
        // to its 8-byte alignment. The system checks it against its own and refuses any other
        // value, so it is never the 6 of a 32-bit build here.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        if (!::SetupDiGetDeviceInterfaceDetailW(devices, &interfaceData, detail, kInterfaceDetailBytes,
                                                nullptr, &device))
            break;

        QString friendlyName;
        QString description;
        if (!ReadDeviceProperty(devices, device, SPDRP_FRIENDLYNAME, friendlyName)
            || !ReadDeviceProperty(devices, device, SPDRP_DEVICEDESC, description))
            continue;
        QString location;
        const bool hasLocation = ReadDeviceProperty(devices, device, SPDRP_LOCATION_INFORMATION, location);

        SSerInfo info;
        const DWORD pathBytes = kInterfaceDetailBytes - DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath));
        info.strDevicePath = WideText(detail->DevicePath, pathBytes);
        // Not part of the friendly name's matching: the name a port is pinned by and listed
        // under (tarnwick-cli ports, --usb-port), as the driver recorded it.
        info.strPort = ReadDevicePortName(devices, device);
        info.strFriendly = friendlyName;
        info.bUsb = hasLocation && location.startsWith(QLatin1StringView("USB"), Qt::CaseSensitive) ? 1 : 0;
        info.strDescription = description;
        ports.append(info);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
}

void EnumPortsProbe(QList<SSerInfo>& ports)
{
    for (int number = 1; number <= kProbedPorts; ++number) {
        SSerInfo info;
        info.strPort = QStringLiteral("COM%1").arg(number);
        info.strDevicePath = kDevicePrefix + info.strPort;
        ports.append(info);
    }
}

void EnumPortsRegistry(QList<SSerInfo>& ports, const QString& enumKeyPath)
{
    const HKEY enumKey = OpenSubkey(HKEY_LOCAL_MACHINE, enumKeyPath);
    if (enumKey == nullptr)
        return;
    QString enumeratorName;
    for (DWORD index = 0; SubkeyName(enumKey, index, enumeratorName); ++index) {
        const HKEY enumerator = OpenSubkey(enumKey, enumeratorName);
        if (enumerator == nullptr)
            continue;
        const bool usbPorts = enumeratorName == QLatin1StringView("USBPORTS");
        QString deviceName;
        for (DWORD device = 0; SubkeyName(enumerator, device, deviceName); ++device) {
            // The two identifiers of standard serial ports, and every device of the USB
            // serial enumerator.
            if (!usbPorts && deviceName != QLatin1StringView("*PNP0500")
                && deviceName != QLatin1StringView("*PNP0501"))
                continue;
            const HKEY deviceKey = OpenSubkey(enumerator, deviceName);
            if (deviceKey == nullptr)
                continue;
            AddPortsFromKey(ports, deviceKey, usbPorts);
            ::RegCloseKey(deviceKey);
        }
        ::RegCloseKey(enumerator);
    }
    ::RegCloseKey(enumKey);
}

QList<SSerInfo> ListSerialPorts(const QString& sysfsRoot, const QString& portDirectory)
{
    (void)sysfsRoot;
    (void)portDirectory;
    QList<SSerInfo> ports;
    OSVERSIONINFOW version{};
    static_assert(sizeof(OSVERSIONINFOW) == 276, "the version structure of the system's interface");
    version.dwOSVersionInfoSize = sizeof(version);
    // A system that does not say its version is taken for a current one: the updater runs on
    // no other.
    const bool versionKnown = ::GetVersionExW(&version) != FALSE;
    if (!versionKnown || version.dwMajorVersion >= kFirstSetupApiMajorVersion)
        EnumPortsSetupApi(ports);
    else if (version.dwPlatformId == kPlatformNt)
        EnumPortsProbe(ports);
    else
        EnumPortsRegistry(ports, QString::fromLatin1(kLegacyEnumKey));
    CompletePortRecords(ports);
    return ports;
}
