#include "platform/RegularFile.h"
#include "platform/WinRegularFile.h"

#include <QDir>

#include <array>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <sys/stat.h>

namespace {

// Bytes asked for per read; small files take one read, the largest settings file a few
// thousand.
constexpr DWORD kReadChunkBytes = 16 * 1024;

// Files are opened so that others may go on reading, writing, renaming and deleting them:
// Tarnwick must never be the reason another program cannot replace a file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A full path beginning like this names an object of the device namespace, not a file.
const std::wstring kDeviceNamespacePrefix = L"\\\\.\\";

bool IsMissingError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

SReadOpen ErrorOfOpen(DWORD error)
{
    if (IsMissingError(error))
        return SReadOpen::Failure(EFileRead::Missing, {});
    return SReadOpen::Failure(EFileRead::Failed, WindowsErrorText(error));
}

// Opens `path` for reading once it is known to be a regular file; a device name is refused
// before any open, which could already drive it, and a reparse point (a link or junction) is
// opened as itself and refused. INVALID_HANDLE_VALUE, with the reason in `failure`, otherwise.
HANDLE OpenForReading(const QString& path, SReadOpen& failure)
{
    const std::wstring nativePath = NativeFilePath(path);
    const QString device = DeviceNameProblem(nativePath);
    if (!device.isEmpty()) {
        failure = SReadOpen::Failure(EFileRead::NotRegular, device);
        return INVALID_HANDLE_VALUE;
    }
    // Backup semantics let a folder open, so that it is reported as what it is; the reparse
    // point flag opens a link itself instead of what it leads to.
    CFileHandle file(::CreateFileW(nativePath.c_str(), GENERIC_READ, kShareAll, nullptr,
                                   OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr));
    if (!file.IsOpen()) {
        failure = ErrorOfOpen(::GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    const QString kind = HandleKindProblem(file.Get());
    if (!kind.isEmpty()) {
        failure = SReadOpen::Failure(EFileRead::NotRegular, kind);
        return INVALID_HANDLE_VALUE;
    }
    return file.Release();
}

} // namespace

std::wstring NativeFilePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString WindowsErrorText(DWORD error)
{
    wchar_t* pText = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&pText), 0, nullptr);
    QString text = length > 0 ? QString::fromWCharArray(pText, static_cast<qsizetype>(length)).trimmed()
                              : QStringLiteral("system error %1").arg(error);
    if (pText)
        ::LocalFree(pText);
    return text;
}

QString DeviceNameProblem(const std::wstring& nativePath)
{
    if (nativePath.rfind(kDeviceNamespacePrefix, 0) == 0)
        return QStringLiteral("a device");
    // Windows turns a reserved device name into its device path when it completes a path,
    // whatever folder the name stands in: "C:\logs\NUL" becomes "\\.\NUL".
    const DWORD needed = ::GetFullPathNameW(nativePath.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::vector<wchar_t> full(needed + 1, L'\0');
    const DWORD length =
        ::GetFullPathNameW(nativePath.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return {};
    const std::wstring fullPath(full.data(), length);
    return fullPath.rfind(kDeviceNamespacePrefix, 0) == 0 ? QStringLiteral("a device") : QString();
}

QString PathKindProblem(const std::wstring& nativePath)
{
    const DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral("a reparse point");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return QStringLiteral("a directory");
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return QStringLiteral("a device");
    return {};
}

QString HandleKindProblem(HANDLE handle)
{
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_CHAR:
        return QStringLiteral("a character device");
    case FILE_TYPE_PIPE:
        return QStringLiteral("a pipe");
    default:
        return QStringLiteral("an unknown kind of file");
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return QStringLiteral("an unknown kind of file");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral("a reparse point");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return QStringLiteral("a directory");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return QStringLiteral("a device");
    return {};
}

COwnerOnlyFileSecurity::COwnerOnlyFileSecurity()
{
    HANDLE hToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return;
    CFileHandle token(hToken);
    DWORD size = 0;
    ::GetTokenInformation(hToken, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return;
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(hToken, TokenUser, buffer.data(), size, &size))
        return;
    const auto* pUser = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* pSidText = nullptr;
    if (!::ConvertSidToStringSidW(pUser->User.Sid, &pSidText))
        return;
    // A protected list with one entry: full access for this user, nothing inherited from the
    // folder.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(pSidText) + L")";
    ::LocalFree(pSidText);
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &m_pDescriptor, nullptr)) {
        m_pDescriptor = nullptr;
        return;
    }
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.lpSecurityDescriptor = m_pDescriptor;
    m_attributes.bInheritHandle = FALSE;
}

COwnerOnlyFileSecurity::~COwnerOnlyFileSecurity()
{
    if (m_pDescriptor)
        ::LocalFree(m_pDescriptor);
}

SECURITY_ATTRIBUTES* COwnerOnlyFileSecurity::Attributes()
{
    return m_pDescriptor ? &m_attributes : nullptr;
}

QString FileKindText(unsigned mode)
{
    switch (mode & _S_IFMT) {
    case _S_IFREG:
        return QStringLiteral("a regular file");
    case _S_IFDIR:
        return QStringLiteral("a directory");
    case _S_IFIFO:
        return QStringLiteral("a FIFO");
    case _S_IFCHR:
        return QStringLiteral("a character device");
    default:
        break;
    }
    return QStringLiteral("an unknown kind of file");
}

SFileRead ReadRegularFile(const QString& path, qint64 maxBytes)
{
    SReadOpen failure;
    CFileHandle file(OpenForReading(path, failure));
    if (!file.IsOpen())
        return SFileRead::Failure(failure.status, failure.reason);

    SFileRead result;
    result.status = EFileRead::Read;
    std::array<char, kReadChunkBytes> chunk{};
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.Get(), chunk.data(), kReadChunkBytes, &count, nullptr))
            return SFileRead::Failure(EFileRead::Failed, WindowsErrorText(::GetLastError()));
        if (count == 0)
            break;
        result.bytes.append(chunk.data(), static_cast<qsizetype>(count));
        if (result.bytes.size() > maxBytes)
            return SFileRead::Failure(EFileRead::TooLarge, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    return result;
}

SReadOpen OpenRegularFileForReading(const QString& path)
{
    SReadOpen result;
    CFileHandle file(OpenForReading(path, result));
    if (!file.IsOpen())
        return result;
    // The descriptor owns the handle from here. No _O_TEXT: lines keep their bytes as written.
    result.fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_RDONLY);
    if (result.fd < 0)
        return SReadOpen::Failure(EFileRead::Failed, QStringLiteral("no C runtime descriptor is free"));
    file.Release();
    result.status = EFileRead::Read;
    return result;
}

SWriteOpen OpenPrivateFileForWriting(const QString& path)
{
    const std::wstring nativePath = NativeFilePath(path);
    // Refused before any open: opening a port for writing can already drive it.
    QString kind = DeviceNameProblem(nativePath);
    if (kind.isEmpty())
        kind = PathKindProblem(nativePath);
    if (!kind.isEmpty())
        return SWriteOpen::Refused(kind);

    COwnerOnlyFileSecurity security;
    // OPEN_ALWAYS: an existing file keeps its permissions, a new one gets the owner-only ones.
    // Reading the attributes is what the kind check on the handle asks for.
    CFileHandle file(::CreateFileW(nativePath.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ, security.Attributes(), OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    SWriteOpen result;
    if (!file.IsOpen()) {
        const DWORD error = ::GetLastError();
        // Something else took the name since the check above: say what it is now.
        kind = PathKindProblem(nativePath);
        if (!kind.isEmpty())
            return SWriteOpen::Refused(kind);
        result.reason = WindowsErrorText(error);
        return result;
    }
    kind = HandleKindProblem(file.Get());
    if (!kind.isEmpty())
        return SWriteOpen::Refused(kind);
    // Emptied only now that it is known to be a regular file; the open left the position at
    // its start.
    if (!::SetEndOfFile(file.Get())) {
        result.reason = WindowsErrorText(::GetLastError());
        return result;
    }
    // The descriptor owns the handle from here; closing the descriptor closes it. No _O_TEXT:
    // the bytes are written as they are, without line-end translation.
    result.fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), 0);
    if (result.fd < 0) {
        result.reason = QStringLiteral("no C runtime descriptor is free");
        return result;
    }
    file.Release();
    return result;
}
