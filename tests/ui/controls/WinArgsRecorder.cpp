// A stand-in browser for the Windows tests: writes the arguments Windows split its command line
// into, after the first, one per line in UTF-8, into the file its first argument names.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2)
        return 2;
    std::string record;
    for (int i = 2; i < count; ++i)
        record += Utf8(arguments[i]) + '\n';
    // Written whole under a temporary name, then renamed: a reader never sees half a record.
    const std::wstring target = arguments[1];
    const std::wstring partial = target + L".partial";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr)
        return 3;
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
