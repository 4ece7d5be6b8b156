#pragma once
#include <QByteArray>
#include <QString>

// Files that anyone can put in the user's folders are read and written only when they are
// regular files. A FIFO would block an open or a read for good, a device (a device node on
// Linux, a name such as COM1, NUL or CON on Windows) could be driven by merely opening it, and
// a symbolic link could lead a write anywhere; so the kind of a path is checked before it is
// opened, the open never blocks, and the kind is checked again on the open file, which closes
// the gap between the two.

enum class EFileRead {
    Read,       // the whole file is in `bytes`
    Missing,    // nothing by that name
    NotRegular, // a FIFO, device, socket, folder or Windows reparse point: never read
    TooLarge,   // more bytes than the limit
    Failed,     // an error of the system (no permission, I/O error)
};

struct SFileRead {
    EFileRead status = EFileRead::Missing;
    QByteArray bytes;
    QString reason; // why nothing was read, e.g. "a FIFO", "larger than 512 bytes"; empty when read

    static SFileRead Failure(EFileRead status, const QString& reason)
    {
        SFileRead result;
        result.status = status;
        result.reason = reason;
        return result;
    }
};

// Reads a regular file of at most `maxBytes`. On Linux a symbolic link to one counts; on
// Windows a reparse point (a link or junction) is refused. The limit is enforced on the bytes
// read, not on the size the file claims, so kernel attribute files, which claim a page whatever
// they hold, are read as well.
SFileRead ReadRegularFile(const QString& path, qint64 maxBytes);

struct SWriteOpen {
    int fd = -1;           // a C runtime descriptor open for writing, emptied; -1 when not opened
    bool bRefused = false; // the path names something other than a regular file
    QString reason;        // why it was not opened: "a symbolic link", "a FIFO", or the system's error

    static SWriteOpen Refused(const QString& reason)
    {
        SWriteOpen result;
        result.bRefused = true;
        result.reason = reason;
        return result;
    }
};

// Opens `path` for writing from its start: an existing regular file is emptied and keeps its
// permissions, a new one is created readable by its owner only (it may hold what a logger
// sent). A symbolic link or other reparse point, FIFO, device, socket or folder is refused
// without being opened for writing. The caller owns the descriptor.
SWriteOpen OpenPrivateFileForWriting(const QString& path);

struct SReadOpen {
    int fd = -1; // a C runtime descriptor open for reading; -1 when not opened
    EFileRead status = EFileRead::Missing; // Read once opened; never TooLarge
    QString reason; // why it was not opened, as in SFileRead

    static SReadOpen Failure(EFileRead status, const QString& reason)
    {
        SReadOpen result;
        result.status = status;
        result.reason = reason;
        return result;
    }
};

// Opens a regular file for reading from its start, for a reader that takes it a piece at a
// time. Unlike ReadRegularFile, a symbolic link is refused on Linux too ("a symbolic link"), as
// the files that are written with O_NOFOLLOW (the service record) are: what a link would lead
// the writer away from, it must not lead the reader to either. The caller owns the descriptor;
// a QFile opened on it with AutoCloseHandle closes it.
SReadOpen OpenRegularFileForReading(const QString& path);

// "a FIFO", "a directory", ... for the kind of file in `mode` (as from stat).
QString FileKindText(unsigned mode);
