/*
 * Registers COM ports in the setup database the way a port driver does: a Ports-class device with
 * optional text properties, a COM-port interface, a PortName value in the device key and a Linked
 * = 1 value under the interface's Control key. AddWineComPort first removes any device with the
 * same instance id and removes its own partial work on any failure, so each call leaves either a
 * whole port or none. RemoveWineDevice deletes the interface keys before the device, since finding
 * them needs the device. The two finders enumerate every registered Ports device and filter by
 * PortName or instance-id prefix. CWineComPortSet records each id it adds and removes them all in
 * RemoveAll or its destructor.
 */
#include "WineComPortRegistry.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include <windows.h>
// After windows.h, which it builds on.
#include <setupapi.h>

namespace {

// The device setup class of serial and parallel ports.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// The COM-port device interface class, the one discovery lists.
constexpr GUID kComPortInterfaceClass = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// Where the system keeps its interfaces; an interface counts as present once its Control key
// holds Linked = 1.
const std::wstring kInterfaceClassKey =
    L"System\\CurrentControlSet\\Control\\DeviceClasses\\{86e0d1e0-8089-11d0-9ce4-08003e301f73}";

// Longest PortName read back.
constexpr DWORD kPortNameChars = 64;
// Longest instance id read back.
constexpr DWORD kInstanceIdChars = 512;

// Both finders lower both sides with this, which is what makes their matches ignore letter case.
std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

// Reads GetLastError, so it must run right after the failing call, before any other API call can
// overwrite the code.
std::wstring Failure(const std::wstring& what)
{
    return what + L" failed (error " + std::to_wstring(::GetLastError()) + L")";
}

// The registry key of an interface, named after its device path "\\?\usb#...#{class}" with the
// leading "\\?\" written as "##?#".
std::wstring InterfaceKeyOf(const std::wstring& devicePath)
{
    // A path shorter than the "\\?\" prefix has no key; callers see empty and skip the registry
    // step.
    if (devicePath.size() < 4)
        return {};
    return kInterfaceClassKey + L"\\##?#" + devicePath.substr(4);
}

std::wstring InterfacePath(HDEVINFO devices, SP_DEVICE_INTERFACE_DATA& interfaceData)
{
    // This call only reports the needed size in `needed`; its expected failure is ignored.
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(devices, &interfaceData, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return {};
    // DWORD elements keep the struct aligned; the bytes are rounded up to whole DWORDs plus one
    // spare, e.g. needed 70 gives (70+3)/4 + 1 = 19 DWORDs, 76 bytes.
    std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize is the fixed struct size, not the buffer size.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!::SetupDiGetDeviceInterfaceDetailW(devices, &interfaceData, detail, needed, nullptr, nullptr))
        return {};
    return detail->DevicePath;
}

bool SetTextProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property, const std::wstring& text)
{
    // The byte count includes the terminating null: "COM7" is 5 wide characters, 10 bytes.
    return ::SetupDiSetDeviceRegistryPropertyW(devices, &device, property,
                                               reinterpret_cast<const BYTE*>(text.c_str()),
                                               DWORD((text.size() + 1) * sizeof(wchar_t)))
        != FALSE;
}

std::wstring ReadPortName(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t buffer[kPortNameChars] = {};
    // One wide character stays unused, so the zeroed buffer remains null-terminated even if the
    // stored value has no terminator; a longer value fails the query and yields empty.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS status =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    // A PortName of any other type counts as none.
    return status == ERROR_SUCCESS && type == REG_SZ ? std::wstring(buffer) : std::wstring();
}

// The instance ids of every registered Ports device that `keep` accepts.
template <typename Keep>
std::vector<std::wstring> FindDevices(Keep keep)
{
    std::vector<std::wstring> found;
    // With no flags, devices are listed whether present or not, so ports registered without a
    // driver are found too.
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, 0);
    if (devices == INVALID_HANDLE_VALUE)
        return found;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        // Enumeration ends at the first index past the last device.
        if (!::SetupDiEnumDeviceInfo(devices, index, &device))
            break;
        wchar_t id[kInstanceIdChars] = {};
        // An id that does not fit the buffer fails here and its device is skipped.
        if (!::SetupDiGetDeviceInstanceIdW(devices, &device, id, kInstanceIdChars, nullptr))
            continue;
        if (keep(devices, device, std::wstring(id)))
            found.push_back(id);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return found;
}

} // namespace

std::wstring AddWineComPort(const SWineComPort& port)
{
    // A failed removal of the old device stops the add before anything new is created.
    const std::wstring removed = RemoveWineDevice(port.instanceId);
    if (!removed.empty())
        return removed;

    const HDEVINFO devices = ::SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
    if (devices == INVALID_HANDLE_VALUE)
        return Failure(L"SetupDiCreateDeviceInfoList");
    std::wstring error;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    std::wstring devicePath;
    // Each step runs only if all earlier ones succeeded; the message names the first that failed.
    if (!::SetupDiCreateDeviceInfoW(devices, port.instanceId.c_str(), &kPortsClass, nullptr, nullptr, 0, &device))
        error = Failure(L"SetupDiCreateDeviceInfoW " + port.instanceId);
    else if (!::SetupDiRegisterDeviceInfo(devices, &device, 0, nullptr, nullptr, nullptr))
        error = Failure(L"SetupDiRegisterDeviceInfo");
    else if (port.friendlyName && !SetTextProperty(devices, device, SPDRP_FRIENDLYNAME, *port.friendlyName))
        error = Failure(L"friendly name");
    else if (port.description && !SetTextProperty(devices, device, SPDRP_DEVICEDESC, *port.description))
        error = Failure(L"device description");
    else if (port.location && !SetTextProperty(devices, device, SPDRP_LOCATION_INFORMATION, *port.location))
        error = Failure(L"location information");
    else if (!::SetupDiCreateDeviceInterfaceW(devices, &device, &kComPortInterfaceClass, nullptr, 0, &interfaceData))
        error = Failure(L"SetupDiCreateDeviceInterfaceW");
    else if ((devicePath = InterfacePath(devices, interfaceData)).empty())
        error = Failure(L"SetupDiGetDeviceInterfaceDetailW");

    // With an empty portName no PortName value is written; the device key is not created either.
    if (error.empty() && !port.portName.empty()) {
        const HKEY key =
            ::SetupDiCreateDevRegKeyW(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE) {
            error = Failure(L"SetupDiCreateDevRegKeyW");
        } else {
            const LSTATUS status = ::RegSetValueExW(key, L"PortName", 0, REG_SZ,
                                                    reinterpret_cast<const BYTE*>(port.portName.c_str()),
                                                    DWORD((port.portName.size() + 1) * sizeof(wchar_t)));
            ::RegCloseKey(key);
            if (status != ERROR_SUCCESS)
                error = L"PortName not written (error " + std::to_wstring(status) + L")";
        }
    }

    // What a running driver does when it enables the interface.
    if (error.empty()) {
        HKEY control = nullptr;
        // The interface has no reference string, written as "#", and Linked lives under its
        // Control subkey.
        const std::wstring controlKey = InterfaceKeyOf(devicePath) + L"\\#\\Control";
        const DWORD linked = 1;
        LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, controlKey.c_str(), 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &control, nullptr);
        if (status == ERROR_SUCCESS) {
            status = ::RegSetValueExW(control, L"Linked", 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&linked), sizeof(linked));
            ::RegCloseKey(control);
        }
        if (status != ERROR_SUCCESS)
            error = L"Linked not written under " + controlKey + L" (error " + std::to_wstring(status) + L")";
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    // Undoes a partial registration; the removal's own result is dropped so the first error is
    // what returns.
    if (!error.empty())
        RemoveWineDevice(port.instanceId);
    return error;
}

std::wstring RemoveWineDevice(const std::wstring& instanceId)
{
    const HDEVINFO devices = ::SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
    if (devices == INVALID_HANDLE_VALUE)
        return Failure(L"SetupDiCreateDeviceInfoList");
    std::wstring error;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    // When no device has this id, nothing is done and the result stays empty, which callers treat
    // as success.
    if (::SetupDiOpenDeviceInfoW(devices, instanceId.c_str(), nullptr, 0, &device)) {
        // The interface keys first: they name the device, which is gone afterwards.
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA interfaceData{};
            interfaceData.cbSize = sizeof(interfaceData);
            if (!::SetupDiEnumDeviceInterfaces(devices, &device, &kComPortInterfaceClass, index, &interfaceData))
                break;
            // An interface whose path cannot be read gives an empty key and is left in place.
            const std::wstring key = InterfaceKeyOf(InterfacePath(devices, interfaceData));
            if (!key.empty())
                ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        }
        if (!::SetupDiRemoveDevice(devices, &device))
            error = Failure(L"SetupDiRemoveDevice " + instanceId);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return error;
}

std::vector<std::wstring> FindWineDevicesByPortName(const std::wstring& portName)
{
    const std::wstring wanted = Lower(portName);
    // A device without a readable PortName compares as empty, so it never matches a non-empty port
    // name.
    return FindDevices([&wanted](HDEVINFO devices, SP_DEVINFO_DATA& device, const std::wstring&) {
        return Lower(ReadPortName(devices, device)) == wanted;
    });
}

std::vector<std::wstring> FindWineDevicesByInstancePrefix(const std::wstring& instanceIdPrefix)
{
    const std::wstring wanted = Lower(instanceIdPrefix);
    return FindDevices([&wanted](HDEVINFO, SP_DEVINFO_DATA&, const std::wstring& id) {
        // An id shorter than the prefix compares whole and does not match; an empty prefix matches
        // every device.
        return Lower(id).compare(0, wanted.size(), wanted) == 0;
    });
}

CWineComPortSet::~CWineComPortSet()
{
    RemoveAll();
}

std::wstring CWineComPortSet::Add(const SWineComPort& port)
{
    // The id is recorded before the add, so RemoveAll also covers a failed add, where removing an
    // absent device returns empty.
    m_instanceIds.push_back(port.instanceId);
    return AddWineComPort(port);
}

std::wstring CWineComPortSet::RemoveAll()
{
    std::wstring firstError;
    // Removal continues past failures; only the first error is kept.
    for (const std::wstring& id : m_instanceIds) {
        const std::wstring error = RemoveWineDevice(id);
        if (firstError.empty())
            firstError = error;
    }
    // Cleared so that a later call, such as the destructor's, removes nothing twice.
    m_instanceIds.clear();
    return firstError;
}
