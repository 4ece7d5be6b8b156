#include "platform/AtomicFile.h"

#include "platform/PrivateFolder.h"
#include "platform/WinRegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Names tried for the temporary file before giving up; another save of the same file is the
// only thing that could take one.
constexpr int kTempNameAttempts = 16;
constexpr int kTempNameRandomChars = 6;

QString RandomSuffix()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int kAlphabetChars = int(sizeof kAlphabet) - 1;
    QString suffix;
    for (int i = 0; i < kTempNameRandomChars; ++i)
        suffix.append(QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(kAlphabetChars)]));
    return suffix;
}

bool WriteAll(HANDLE handle, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        // One call takes at most a DWORD's worth.
        const DWORD chunk = static_cast<DWORD>(qMin<qsizetype>(remaining, MAXDWORD));
        DWORD written = 0;
        if (!::WriteFile(handle, p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        remaining -= written;
    }
    return true;
}

}  // namespace

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString strFolder = QFileInfo(path).absolutePath();
    const QString strFileName = QFileInfo(path).fileName();
    if (!DeviceNameProblem(NativeFilePath(path)).isEmpty() || !MakePrivateFolders(strFolder))
        return false;

    COwnerOnlyFileSecurity security;
    std::wstring tempPath;
    HANDLE hTemp = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kTempNameAttempts && hTemp == INVALID_HANDLE_VALUE; ++attempt) {
        tempPath = NativeFilePath(strFolder + QStringLiteral("/.%1.%2").arg(strFileName, RandomSuffix()));
        // CREATE_NEW: a name that is taken, by a file or by a link planted there, is never
        // opened; no one else may open the file while it is written.
        hTemp = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, security.Attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hTemp == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    CFileHandle temp(hTemp);
    if (!temp.IsOpen())
        return false;

    // The bytes reach the disk before the name points at them.
    bool bDone = WriteAll(temp.Get(), bytes) && ::FlushFileBuffers(temp.Get());
    bDone = temp.Close() && bDone;
    // Write-through: the move itself is on the disk when the call returns.
    bDone = bDone
        && ::MoveFileExW(tempPath.c_str(), NativeFilePath(path).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!bDone) {
        ::DeleteFileW(tempPath.c_str());
        return false;
    }
    RemoveLeftoverTempFiles(strFolder, strFileName);
    return true;
}
