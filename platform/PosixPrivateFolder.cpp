#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace {
// Read, write and enter for the owner; nothing for the group or anyone else.
constexpr mode_t kPrivateFolderMode = S_IRWXU;
} // namespace

bool MakePrivateFolders(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // From the top down, so each new folder is made inside one that is there.
    qsizetype end = 0;
    while (end < absolute.size()) {
        end = absolute.indexOf(QLatin1Char('/'), end + 1);
        if (end < 0)
            end = absolute.size();
        const QByteArray level = QFile::encodeName(absolute.left(end));
        if (::mkdir(level.constData(), kPrivateFolderMode) == 0) {
            // mkdir takes the umask's bits away; the folder gets exactly 0700 all the same.
            if (::chmod(level.constData(), kPrivateFolderMode) != 0)
                return false;
            continue;
        }
        struct stat info {};
        // A folder already there (or a link to one, as a home folder may be) is used as it is.
        if (errno != EEXIST || ::stat(level.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}
