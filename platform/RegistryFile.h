#pragma once
#include "platform/RegistryData.h"

#include <QString>

// Files larger than this are not settings written by Tarnwick; they read as empty.
inline constexpr qint64 kMaxRegistryFileBytes = 16 * 1024 * 1024;

// Beside the settings file, the last file that could not be read, kept before a save would
// have written over it.
inline constexpr char kUnreadableFileSuffix[] = ".unreadable";

// Reads the registry file without ever blocking: only a regular file is read. A missing file
// reads as empty. So does a file that is there but cannot be read as a whole (not a regular
// file, oversized, another header, a broken encoding, no permission), and then `strProblem`
// says why; it is left empty otherwise. A readable file with damaged lines gives whatever of
// it can be read.
CRegistryData LoadRegistryFile(const QString& strPath, QString& strProblem);

// Moves what stands at `strPath` to the same name with kUnreadableFileSuffix, replacing an
// older copy, and says so on stderr with `strProblem`. False (also said) when it cannot be
// moved; the caller must then not write over it.
bool KeepUnreadableRegistryFile(const QString& strPath, const QString& strProblem);

// Replaces the file atomically (ReplaceFileAtomically): afterwards it holds the old settings or
// the new ones, never a mix. The folder is created when missing. Returns false, leaving the old
// file and no temporary file behind, when any step fails.
bool SaveRegistryFile(const QString& strPath, const CRegistryData& registry);
