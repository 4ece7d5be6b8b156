#include "ui/BrowserLauncher.h"

#include "webcheck/WebAddress.h"

#include <QObject>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace BrowserLauncher {
namespace {

// The name of a file class is short: 129 characters, as the registry value holding it was always
// read into 260 bytes.
constexpr DWORD kLongestClassNameUnits = 129;
// CreateProcessW takes a command line of at most this many UTF-16 units, terminator included.
constexpr qsizetype kLongestCommandLineUnits = 32767;

const wchar_t* Wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The default value of `subKey` under the classes root: a text (REG_SZ, or REG_EXPAND_SZ with
// its variables expanded) of at most `longestUnits` characters; empty when the key cannot be
// opened or the value is missing, of another type, too long or cannot be read.
QString ClassesDefaultValue(const QString& subKey, DWORD longestUnits)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(subKey), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    QString value;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes / sizeof(wchar_t) <= longestUnits + 1) {
        // One unit more than the value holds: a stored text without its terminator, or of an odd
        // byte count, still ends inside the buffer.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = bytes;
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &got) == ERROR_SUCCESS &&
            got <= bytes) {
            value = QString::fromWCharArray(buffer.data(),
                                            static_cast<qsizetype>(wcsnlen(buffer.data(), got / sizeof(wchar_t))));
        }
    }
    RegCloseKey(key);
    if (value.size() > static_cast<qsizetype>(longestUnits))
        return {};
    if (type == REG_EXPAND_SZ && !value.isEmpty()) {
        const DWORD units = ExpandEnvironmentStringsW(Wide(value), nullptr, 0);
        std::vector<wchar_t> expanded(units + 1, L'\0');
        if (units == 0 || ExpandEnvironmentStringsW(Wide(value), expanded.data(), units) == 0)
            return {};
        value = QString::fromWCharArray(expanded.data());
    }
    return value;
}

} // namespace

int RunUrlHandler(const QString& address)
{
    if (!IsWebAddress(address))
        return kFileNotFound;
    // The shell may hand the address to extensions that are COM objects: it wants COM on the
    // calling thread, a worker's, and its DDE ways off.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", Wide(address), nullptr, nullptr, SW_SHOW);
    if (SUCCEEDED(com))
        CoUninitialize();
    // Above 32 the value is a stand-in handle that may not fit an int; at or below, the error.
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    return code > kOpenSucceeded - 1 ? kOpenSucceeded : static_cast<int>(code);
}

QString RegisteredHtmlCommand()
{
    const QString fileClass = ClassesDefaultValue(QStringLiteral(".htm"), kLongestClassNameUnits);
    if (fileClass.isEmpty())
        return {};
    return ClassesDefaultValue(fileClass + QStringLiteral("\\shell\\open\\command"),
                               static_cast<DWORD>(kLongestCommandLineUnits - 1));
}

bool StartRegisteredBrowser(const QString& address)
{
    const QString commandLine = HtmlOpenCommandLine(RegisteredHtmlCommand(), address);
    if (commandLine.isEmpty() || commandLine.size() >= kLongestCommandLineUnits)
        return false;
    // CreateProcessW may write into the command line it is given: a copy of its own.
    std::wstring writable = commandLine.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // No shell in between: the program is the line's first word, and the address one quoted
    // argument. Nothing of ours is inherited, and the browser is left to itself.
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void OpenInBrowserThen(const QString& address, QObject* context, std::function<void(int)> done)
{
    // The shell may wait for the browser's answer (DDE, a browser asking to become the default),
    // which the GUI thread must not: it works on a worker.
    RunOnWorkerThen([address] { return OpenInBrowser(address); }, context, std::move(done));
}

} // namespace BrowserLauncher
