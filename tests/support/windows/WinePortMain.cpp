// Registers and removes COM ports in the Wine prefix's device-setup database, as a port driver
// would, so that the updater's port discovery finds them under Wine:
//
//   tarnwick_wine_port add COM<n> <description> <instance id> [<location>]
//   tarnwick_wine_port remove COM<n>
//
// "add" names the device "<description> (COM<n>)", records COM<n> as its port name, and gives
// it the location (default: "USB" for an instance id on the USB bus, none otherwise). The COM
// port itself is the prefix's dosdevices/com<n> link. "remove" takes away every device
// recorded under that port name. Exit code 0 on success, 1 on failure, 2 on a usage error.
#include "WineComPortRegistry.h"

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fwprintf(stderr, L"usage: tarnwick_wine_port add COM<n> <description> <instance id> [<location>]\n"
                          L"       tarnwick_wine_port remove COM<n>\n");
    return kExitUsage;
}

bool IsComName(const std::wstring& name)
{
    if (name.size() < 4 || (name.compare(0, 3, L"COM") != 0 && name.compare(0, 3, L"com") != 0))
        return false;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::iswdigit(name[i]))
            return false;
    }
    return name[3] != L'0';
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(c));
    return text;
}

int Add(const std::vector<std::wstring>& args)
{
    if (args.size() < 5 || args.size() > 6 || !IsComName(args[2]) || args[4].empty())
        return Usage();
    const std::wstring portName = Upper(args[2]);
    SWineComPort port;
    port.instanceId = args[4];
    port.portName = portName;
    port.friendlyName = args[3] + L" (" + portName + L")";
    port.description = args[3];
    if (args.size() == 6)
        port.location = args[5];
    else if (Upper(port.instanceId).compare(0, 4, L"USB\\") == 0)
        port.location = L"USB";
    const std::wstring error = AddWineComPort(port);
    if (!error.empty()) {
        std::fwprintf(stderr, L"tarnwick_wine_port: %ls\n", error.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

int Remove(const std::vector<std::wstring>& args)
{
    if (args.size() != 3 || !IsComName(args[2]))
        return Usage();
    int result = kExitOk;
    for (const std::wstring& id : FindWineDevicesByPortName(args[2])) {
        const std::wstring error = RemoveWineDevice(id);
        if (!error.empty()) {
            std::fwprintf(stderr, L"tarnwick_wine_port: %ls\n", error.c_str());
            result = kExitFailed;
        }
    }
    return result;
}

} // namespace

int main()
{
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr)
        return kExitFailed;
    const std::vector<std::wstring> args(argv, argv + count);
    ::LocalFree(argv);
    if (args.size() >= 2 && args[1] == L"add")
        return Add(args);
    if (args.size() >= 2 && args[1] == L"remove")
        return Remove(args);
    return Usage();
}
