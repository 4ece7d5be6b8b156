#include "app/cli/SystemIo.h"

#include <QByteArray>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <io.h>

namespace {

// A console takes a write of this many UTF-16 units at once on every version of Windows.
constexpr int kConsoleWriteUnits = 8192;

// The console screen buffers whose mode was changed at start, and their modes before.
struct SSavedConsoleMode {
    HANDLE console = nullptr;
    DWORD mode = 0;
};
SSavedConsoleMode g_savedModes[2];

HANDLE HandleOf(FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0)
        return INVALID_HANDLE_VALUE; // a stream without a descriptor
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// GetConsoleMode succeeds on console handles only; _isatty would also take the NUL device,
// which is a character device as well.
bool IsConsole(HANDLE handle, DWORD* mode = nullptr)
{
    DWORD unused = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
           GetConsoleMode(handle, mode ? mode : &unused) != 0;
}

void RestoreConsoleModes()
{
    // The mode belongs to the console, which outlives the program: give back what was found.
    for (const SSavedConsoleMode& saved : g_savedModes)
        if (saved.console != nullptr)
            SetConsoleMode(saved.console, saved.mode);
}

// Writes to a console as UTF-16: the console shows every character whatever its code page is,
// which bytes written through the C runtime would not get.
void WriteToConsole(HANDLE console, const QString& text)
{
    const wchar_t* units = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        qsizetype chunk = std::min<qsizetype>(left, kConsoleWriteUnits);
        // A surrogate pair is never split between two writes.
        if (chunk < left && QChar::isHighSurrogate(units[chunk - 1]))
            --chunk;
        DWORD written = 0;
        if (!WriteConsoleW(console, units, static_cast<DWORD>(chunk), &written, nullptr) ||
            written == 0)
            return; // the console has gone: nothing more to show
        units += written;
        left -= written;
    }
}

} // namespace

void PrepareStandardStreams()
{
    // Windows has no SIGPIPE: a write to a closed pipe simply fails.
    const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        const HANDLE console = GetStdHandle(streams[i]);
        DWORD mode = 0;
        if (!IsConsole(console, &mode) || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
            continue;
        // A console before Windows 10 refuses the flag and shows plain text from then on.
        if (SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            g_savedModes[i] = {console, mode};
            changed = true;
        }
    }
    if (changed)
        std::atexit(RestoreConsoleModes);
}

bool IsTerminalInput(FILE* stream)
{
    return IsConsole(HandleOf(stream));
}

bool IsTerminalOutput(FILE* stream)
{
    DWORD mode = 0;
    return IsConsole(HandleOf(stream), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool TerminalKindUnknown()
{
    return false;
}

void WriteText(FILE* stream, const QString& text)
{
    const HANDLE handle = HandleOf(stream);
    if (IsConsole(handle)) {
        std::fflush(stream); // whatever the stream still holds comes first
        WriteToConsole(handle, text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void WriteStraightToOutput(FILE* stream, const QString& text)
{
    const HANDLE handle = HandleOf(stream);
    if (IsConsole(handle)) {
        WriteToConsole(handle, text);
        return;
    }
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return;
    // The lines before this one went through the stream, in text mode: the same line ends here.
    QByteArray bytes = text.toUtf8();
    bytes.replace("\n", "\r\n");
    for (qsizetype written = 0; written < bytes.size();) {
        DWORD n = 0;
        if (!WriteFile(handle, bytes.constData() + written,
                       static_cast<DWORD>(bytes.size() - written), &n, nullptr) ||
            n == 0)
            break; // nowhere left to say it
        written += n;
    }
}

void CloseDescriptor(int fd)
{
    _close(fd);
}
