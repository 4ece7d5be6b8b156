#pragma once
// Windows only: what the Windows sides of the file primitives (WinRegularFile.cpp,
// WinAppendLine.cpp, WinAtomicFile.cpp) share.
#include <QString>

#include <string>

#include <windows.h>

// The path as the wide-character file calls take it, with backslashes.
std::wstring NativeFilePath(const QString& path);

// The system's own words for a Win32 error code.
QString WindowsErrorText(DWORD error);

// "a device" when Windows takes the path for a device rather than a file: a reserved name
// such as NUL, CON or COM1 in any folder, or a path in the device namespace ("\\.\..."). Empty
// for a path that names a file. Checked before any open, since opening a port can already
// drive it.
QString DeviceNameProblem(const std::wstring& nativePath);

// What stands at the path when it is not a plain file ("a directory", "a reparse point",
// "a device"), found without opening it; empty when nothing is there or a plain file is.
QString PathKindProblem(const std::wstring& nativePath);

// What an open handle is when it is not a regular disk file ("a directory", "a reparse point",
// "a character device", "a pipe"); empty for a regular disk file. The handle must have been
// opened with FILE_FLAG_OPEN_REPARSE_POINT, so that a link shows as itself.
QString HandleKindProblem(HANDLE handle);

// Security attributes for creating a file that only the current user may open, as a new file
// of mode 0600 is on Linux. When the user cannot be found, Attributes() is null and the file
// takes the folder's inherited permissions.
class COwnerOnlyFileSecurity {
public:
    COwnerOnlyFileSecurity();
    ~COwnerOnlyFileSecurity();
    COwnerOnlyFileSecurity(const COwnerOnlyFileSecurity&) = delete;
    COwnerOnlyFileSecurity& operator=(const COwnerOnlyFileSecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes();

private:
    PSECURITY_DESCRIPTOR m_pDescriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// Closes a handle when it goes out of scope.
class CFileHandle {
public:
    explicit CFileHandle(HANDLE handle) : m_handle(handle) {}
    ~CFileHandle()
    {
        if (IsOpen())
            ::CloseHandle(m_handle);
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }
    // Gives the handle up without closing it.
    HANDLE Release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes now; false when the system reports a failure (a lost write among them).
    bool Close()
    {
        const bool bClosed = !IsOpen() || ::CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return bClosed;
    }

private:
    HANDLE m_handle;
};
