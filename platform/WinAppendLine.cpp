#include "platform/AppendLine.h"

#include "platform/PrivateFolder.h"
#include "platform/WinRegularFile.h"

#include <QFileInfo>

namespace {

// Appenders take turns under an exclusive lock of this one byte, far past the end any record
// file reaches. Windows locks are mandatory for the bytes they cover, so a lock of the file's
// own bytes would make a reader fail while a line is being added; a byte no one reads shuts
// out no one but the other appenders.
constexpr DWORD kTurnByteOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kTurnByteOffsetLow = 0;
constexpr DWORD kTurnBytes = 1;

} // namespace

bool AppendWholeLine(const QString& path, const QByteArray& line, QString& error)
{
    if (!IsRecordLine(line, error))
        return false;
    const std::wstring nativePath = NativeFilePath(path);
    // Refused before the open: opening a port can already drive it, and a folder or link
    // would only fail the open with a less telling error.
    QString kind = DeviceNameProblem(nativePath);
    if (kind.isEmpty())
        kind = PathKindProblem(nativePath);
    if (!kind.isEmpty()) {
        error = QStringLiteral("not a regular file: %1").arg(kind);
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakePrivateFolders(folder)) {
        error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }

    COwnerOnlyFileSecurity security;
    // Append data without write data: every write lands at the end of the file, wherever
    // another appender has moved it, and no byte before can be overwritten. Read access is
    // what LockFileEx asks for besides. Others may read, append and delete all along. The
    // reparse point flag opens a link itself, which the kind check below then refuses.
    CFileHandle file(::CreateFileW(nativePath.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   security.Attributes(), OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen()) {
        error = WindowsErrorText(::GetLastError());
        return false;
    }
    kind = HandleKindProblem(file.Get());
    if (!kind.isEmpty()) {
        error = QStringLiteral("not a regular file: %1").arg(kind);
        return false;
    }

    // Waits for the other appenders; the system drops the lock of a process that is killed.
    OVERLAPPED turn{};
    turn.Offset = kTurnByteOffsetLow;
    turn.OffsetHigh = kTurnByteOffsetHigh;
    if (!::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, kTurnBytes, 0, &turn)) {
        error = WindowsErrorText(::GetLastError());
        return false;
    }
    // Under the lock the end of the file stays where it is found until this write is done.
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) {
        error = WindowsErrorText(::GetLastError());
        return false;
    }
    // The page rule of the Linux side, kept so that the file is the same on both systems: a
    // line never crosses a page boundary of the file, so a write cut short by a kill between
    // two pages can only lose blanks.
    QByteArray bytes = line;
    const qsizetype used = static_cast<qsizetype>(size.QuadPart % kRecordPageBytes);
    if (used > 0 && used + line.size() > kRecordPageBytes)
        bytes.prepend(QByteArray(kRecordPageBytes - used - 1, ' ') + '\n');
    DWORD written = 0;
    const bool bWritten =
        ::WriteFile(file.Get(), bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
    const DWORD writeError = ::GetLastError();
    ::UnlockFileEx(file.Get(), 0, kTurnBytes, 0, &turn);
    const bool bClosed = file.Close();
    // A short write is never completed by a second one, which could tear the line.
    if (!bWritten || written != static_cast<DWORD>(bytes.size())) {
        error = !bWritten ? WindowsErrorText(writeError)
                          : QStringLiteral("short write: %1 of %2 bytes").arg(written).arg(bytes.size());
        return false;
    }
    if (!bClosed) {
        error = QStringLiteral("closing failed");
        return false;
    }
    return true;
}
