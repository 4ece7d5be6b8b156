#pragma once
#include "platform/RegistryData.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// Status codes of the registry operations, with the Windows registry's numbers, so that the
// codes a caller passes on mean the same on every system.
inline constexpr long kRegSuccess = 0;             // the operation succeeded
inline constexpr long kRegValueNotFound = 2;       // no key or value of that name
inline constexpr long kRegAccessDenied = 5;        // the store refuses the change
inline constexpr long kRegInvalidKey = 6;          // no open key to work in
inline constexpr long kRegInvalidParameter = 87;   // a name or value the store cannot hold

// An open key of the current user's registry; kNoUserKey stands for none.
using HUserKey = quintptr;
inline constexpr HUserKey kNoUserKey = 0;

// The current user's registry (HKEY_CURRENT_USER), key by key, as one exchange of settings sees
// it. Keys are opened with the rights to read, set values and create subkeys. On Windows this is
// the system's registry. On Linux it is the per-user file RegistryFilePath() in the registry's
// export text format (RegistryText.h): the file is read when this object is made, changes are
// kept in memory, and Flush writes the whole file atomically; a file that could not be read is
// kept beside it (RegistryFile.h) before the first write replaces it.
class CUserRegistry {
public:
    CUserRegistry();
    // Closes every key still open.
    ~CUserRegistry();
    CUserRegistry(const CUserRegistry&) = delete;
    CUserRegistry& operator=(const CUserRegistry&) = delete;

    // The hive itself, always open; closing it does nothing.
    HUserKey Root() const;
    // Opens the existing subkey `strName` of `hParent`.
    long OpenKey(HUserKey hParent, const QString& strName, HUserKey& hKey);
    // Opens the subkey `strName` of `hParent`, creating it (non-volatile, default security)
    // when missing.
    long CreateKey(HUserKey hParent, const QString& strName, HUserKey& hKey);
    // Reads the value `strName` of `hKey` into `value` with its type. A 32-bit number
    // (REG_DWORD of 4 bytes) reads as Dword, a text (REG_SZ of an even number of bytes) as
    // String without its terminating character; anything else reads as Other, with no data.
    long QueryValue(HUserKey hKey, const QString& strName, SRegValue& value);
    // Stores a Dword as REG_DWORD (4 bytes) or a String as REG_SZ with its terminating
    // character ((length + 1) x 2 bytes); an Other value is refused.
    long SetValue(HUserKey hKey, const SRegValue& value);
    // Makes what was set below `hKey` durable.
    long Flush(HUserKey hKey);
    void Close(HUserKey hKey);

private:
    struct SState;
    std::unique_ptr<SState> m_pState;
};
