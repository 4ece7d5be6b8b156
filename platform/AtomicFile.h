#pragma once
#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` so that, whatever happens (a crash, a kill, a power
// cut after the return), the path holds either the old file or the whole new one, never a mix:
// a temporary file ".<name>.XXXXXX" in the same folder is written and flushed to the disk, then
// moved over the old one, durably (Linux syncs the folder after the rename; Windows moves with
// write-through). The folder is created when missing, open to the user alone
// (MakePrivateFolders). Temporary files left by earlier saves that were killed before their
// move are removed. Returns false, leaving the old file and no temporary file of this call
// behind, when any step fails.
bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes);

// A save killed between creating its temporary file ".<name>.XXXXXX" and putting it in place
// leaves that file behind, under a name of its own; without this every such crash would add
// one more. Both systems' saves call it.
void RemoveLeftoverTempFiles(const QString& strFolder, const QString& strFileName);
