#pragma once
#include "platform/RegistryData.h"

#include <QByteArray>

// The registry's export text format: a header line, a blank line, then sections
//   [HKEY_CURRENT_USER\software\Orvane Raduvavivov\Tarnwick\Settings]
//   "PortNum"=dword:00000003
//   "UploadCrashURL"="https://example.invalid/a\"b"
// Both functions are pure and accept any bytes.

inline constexpr char kRegistryTextHeader[] = "Windows Registry Editor Version 5.00";

// Reads what can be read. A wrong header gives an empty registry; a line that cannot be read
// is skipped, and the values after an unreadable section line belong to no key. UTF-8 (with
// or without byte-order mark) and UTF-16LE with byte-order mark are accepted. `pstrProblem`,
// when given, is set when the text as a whole is not a readable file: a wrong header, or bytes
// that are not text of their encoding; damaged lines alone do not count.
CRegistryData ParseRegistryText(const QByteArray& bytes, QString* pstrProblem = nullptr);

// Writes UTF-8 text with "\n" line ends. Texts that the one-line quoted form cannot carry
// exactly (line breaks and other control characters, broken UTF-16) are written as hex(1),
// the text type's binary form, so every text reads back as it was.
QByteArray SerializeRegistryText(const CRegistryData& registry);
