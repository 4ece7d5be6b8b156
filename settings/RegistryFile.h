#pragma once
#include "settings/RegistryData.h"

#include <QString>

// Files larger than this are not settings written by Tarnwick; they read as empty.
inline constexpr qint64 kMaxRegistryFileBytes = 16 * 1024 * 1024;

// Reads the registry file. A missing, unreadable or oversized file reads as empty; a damaged
// one gives whatever of it can be read.
CRegistryData LoadRegistryFile(const QString& strPath);

// Replaces the file atomically: a temporary file in the same folder is written and synced,
// renamed over the old one, and the folder is synced. The folder is created when missing.
// Returns false, leaving the old file and no temporary file behind, when any step fails.
bool SaveRegistryFile(const QString& strPath, const CRegistryData& registry);
