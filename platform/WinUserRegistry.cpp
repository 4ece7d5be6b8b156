#include "platform/UserRegistry.h"

#include <QByteArray>
#include <QSet>

#include <cstring>
#include <string>

#include <windows.h>

namespace {

// KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY (0x2001F): the settings read values, write
// them and create their keys, and ask for nothing more, so a key the user may only partly
// change still opens.
constexpr REGSAM kKeyAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
static_assert(kKeyAccess == 0x2001F);

// A value that grows between the size query and the read (another program writing it) is
// asked for again, a few times at most, so a value changing without pause cannot hold us.
constexpr int kMaxValueReadAttempts = 4;

constexpr DWORD kDwordBytes = sizeof(DWORD);

HKEY AsHkey(HUserKey hKey)
{
    return reinterpret_cast<HKEY>(hKey);
}

HUserKey AsHandle(HKEY hKey)
{
    return reinterpret_cast<HUserKey>(hKey);
}

// The name as the registry calls take it; the default value has no name.
std::wstring WideName(const QString& strName)
{
    return strName.toStdWString();
}

const wchar_t* NameOrDefault(const std::wstring& name, bool bDefault)
{
    return bDefault ? nullptr : name.c_str();
}

// Reads the value's type and bytes. The size is asked for first and the bytes read into
// exactly that much room, so whatever the value holds (a text without its terminating
// character, an odd number of bytes, more than was announced) nothing is written past the
// buffer, and the data is only ever taken with its length.
LONG ReadRawValue(HKEY hKey, const wchar_t* pName, DWORD& type, QByteArray& data)
{
    DWORD size = 0;
    LONG status = ::RegQueryValueExW(hKey, pName, nullptr, &type, nullptr, &size);
    for (int attempt = 0; status == ERROR_SUCCESS && attempt < kMaxValueReadAttempts; ++attempt) {
        data = QByteArray(static_cast<qsizetype>(size), '\0');
        DWORD read = size;
        status = ::RegQueryValueExW(hKey, pName, nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.data()), &read);
        if (status == ERROR_SUCCESS) {
            data.truncate(static_cast<qsizetype>(read));
            return ERROR_SUCCESS;
        }
        if (status == ERROR_MORE_DATA) {
            size = read;  // the size the value has now
            status = ERROR_SUCCESS;
            continue;
        }
    }
    return status == ERROR_SUCCESS ? ERROR_MORE_DATA : status;
}

}  // namespace

// The keys this object opened, closed at the latest when it ends.
struct CUserRegistry::SState {
    QSet<HUserKey> openKeys;
};

CUserRegistry::CUserRegistry() : m_pState(std::make_unique<SState>()) {}

CUserRegistry::~CUserRegistry()
{
    for (const HUserKey hKey : std::as_const(m_pState->openKeys))
        ::RegCloseKey(AsHkey(hKey));
}

HUserKey CUserRegistry::Root() const
{
    return AsHandle(HKEY_CURRENT_USER);
}

long CUserRegistry::OpenKey(HUserKey hParent, const QString& strName, HUserKey& hKey)
{
    hKey = kNoUserKey;
    if (hParent == kNoUserKey)
        return kRegInvalidKey;
    HKEY hOpened = nullptr;
    const LONG status = ::RegOpenKeyExW(AsHkey(hParent), WideName(strName).c_str(), 0, kKeyAccess,
                                        &hOpened);
    if (status != ERROR_SUCCESS)
        return status;
    hKey = AsHandle(hOpened);
    m_pState->openKeys.insert(hKey);
    return kRegSuccess;
}

long CUserRegistry::CreateKey(HUserKey hParent, const QString& strName, HUserKey& hKey)
{
    hKey = kNoUserKey;
    if (hParent == kNoUserKey)
        return kRegInvalidKey;
    HKEY hCreated = nullptr;
    // Non-volatile: the settings must outlive the session. No class, default security.
    const LONG status = ::RegCreateKeyExW(AsHkey(hParent), WideName(strName).c_str(), 0, nullptr,
                                          REG_OPTION_NON_VOLATILE, kKeyAccess, nullptr, &hCreated,
                                          nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    hKey = AsHandle(hCreated);
    m_pState->openKeys.insert(hKey);
    return kRegSuccess;
}

long CUserRegistry::QueryValue(HUserKey hKey, const QString& strName, SRegValue& value)
{
    if (hKey == kNoUserKey)
        return kRegInvalidKey;
    const std::wstring name = WideName(strName);
    DWORD type = REG_NONE;
    QByteArray data;
    const LONG status = ReadRawValue(AsHkey(hKey), name.c_str(), type, data);
    if (status != ERROR_SUCCESS)
        return status;

    value = SRegValue();
    value.m_strName = strName;
    if (type == REG_DWORD && data.size() == static_cast<qsizetype>(kDwordBytes)) {
        DWORD number = 0;
        std::memcpy(&number, data.constData(), kDwordBytes);
        value.m_type = ERegValueType::Dword;
        value.m_dwData = number;
    } else if (type == REG_SZ && data.size() % 2 == 0) {
        QString text(data.size() / 2, Qt::Uninitialized);
        std::memcpy(text.data(), data.constData(), static_cast<size_t>(data.size()));
        // The terminating character is stored with the text, but a program may have left it
        // out; either way the text is what comes before it.
        if (text.endsWith(QChar(u'\0')))
            text.chop(1);
        value.m_type = ERegValueType::String;
        value.m_strData = text;
    } else {
        // Another type, or a number or text of a size its type cannot have.
        value.m_type = ERegValueType::Other;
    }
    return kRegSuccess;
}

long CUserRegistry::SetValue(HUserKey hKey, const SRegValue& value)
{
    if (hKey == kNoUserKey)
        return kRegInvalidKey;
    const std::wstring name = WideName(value.m_strName);
    const wchar_t* pName = NameOrDefault(name, value.m_bDefault);
    switch (value.m_type) {
    case ERegValueType::Dword: {
        const DWORD number = value.m_dwData;
        return ::RegSetValueExW(AsHkey(hKey), pName, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&number), kDwordBytes);
    }
    case ERegValueType::String: {
        // The characters and their terminating character: QString keeps one after its data.
        const qsizetype bytes = (value.m_strData.size() + 1) * 2;
        if (bytes > static_cast<qsizetype>(MAXDWORD))
            return kRegInvalidParameter;
        return ::RegSetValueExW(AsHkey(hKey), pName, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.m_strData.utf16()),
                                static_cast<DWORD>(bytes));
    }
    case ERegValueType::Other:
        break;
    }
    return kRegInvalidParameter;
}

long CUserRegistry::Flush(HUserKey hKey)
{
    if (hKey == kNoUserKey)
        return kRegInvalidKey;
    return ::RegFlushKey(AsHkey(hKey));
}

void CUserRegistry::Close(HUserKey hKey)
{
    // Only keys this object opened are closed; the hive itself stays.
    if (m_pState->openKeys.remove(hKey))
        ::RegCloseKey(AsHkey(hKey));
}
