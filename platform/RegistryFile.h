#pragma once
#include "platform/RegistryData.h"

#include <QString>

// Files larger than this are not settings written by Tarnwick; they read as empty.
inline constexpr qint64 kMaxRegistryFileBytes = 16 * 1024 * 1024;

// Beside the settings file, a file that could not be read, kept before a save would have
// written over it: the first under this suffix, each later one under the suffix and its number
// (".unreadable.2", ".unreadable.3", ...), so none replaces an earlier copy.
inline constexpr char kUnreadableFileSuffix[] = ".unreadable";
// Copies kept at most; past that the settings are not saved rather than a copy lost.
inline constexpr int kMaxKeptUnreadableFiles = 99;

// Reads the registry file without ever blocking: only a regular file is read. A missing file
// reads as empty. So does a file that is there but cannot be read as a whole (not a regular
// file, oversized, another header, a broken encoding, no permission), and then `strProblem`
// says why; it is left empty otherwise. A readable file with damaged lines gives whatever of
// it can be read.
CRegistryData LoadRegistryFile(const QString& strPath, QString& strProblem);

// The first name of kUnreadableFileSuffix and its numbers that nothing stands at; empty when
// all kMaxKeptUnreadableFiles are taken.
QString FreeUnreadableFileName(const QString& strPath);

// Moves what stands at `strPath` to FreeUnreadableFileName, never over an earlier copy, and
// says so on stderr with `strProblem`. False (also said) when it cannot be moved; the caller
// must then not write over it.
bool KeepUnreadableRegistryFile(const QString& strPath, const QString& strProblem);

// Replaces the file atomically (ReplaceFileAtomically): afterwards it holds the old settings or
// the new ones, never a mix. The folder is created when missing. Returns false, leaving the old
// file and no temporary file behind, when any step fails.
bool SaveRegistryFile(const QString& strPath, const CRegistryData& registry);
