#include "platform/UserRegistry.h"

#include "platform/ConfigPaths.h"
#include "platform/RegistryFile.h"

#include <QHash>

namespace {

const QString kCurrentUserHive = QStringLiteral("HKEY_CURRENT_USER");
const QString kSoftwareKey = QStringLiteral("software");
constexpr HUserKey kRootHandle = 1;

}  // namespace

// Keys are held as their paths in the file, each open key under a number of its own.
struct CUserRegistry::SState {
    QString strFilePath;
    CRegistryData registry;
    // Why the file that was there could not be read; it is kept aside before the first save.
    QString strFileProblem;
    QHash<HUserKey, QString> openKeys;
    HUserKey nextHandle = kRootHandle + 1;

    HUserKey Add(const QString& strPath)
    {
        const HUserKey hKey = nextHandle++;
        openKeys.insert(hKey, strPath);
        return hKey;
    }
};

CUserRegistry::CUserRegistry() : m_pState(std::make_unique<SState>())
{
    m_pState->strFilePath = RegistryFilePath();
    m_pState->registry = LoadRegistryFile(m_pState->strFilePath, m_pState->strFileProblem);
    m_pState->openKeys.insert(kRootHandle, kCurrentUserHive);
}

CUserRegistry::~CUserRegistry() = default;

HUserKey CUserRegistry::Root() const
{
    return kRootHandle;
}

long CUserRegistry::OpenKey(HUserKey hParent, const QString& strName, HUserKey& hKey)
{
    hKey = kNoUserKey;
    const auto parent = m_pState->openKeys.constFind(hParent);
    if (parent == m_pState->openKeys.constEnd())
        return kRegInvalidKey;
    const QString strPath = *parent + QLatin1Char('\\') + strName;
    // The user's software key always exists on Windows; here the file may simply not have
    // been written yet.
    const bool bAlwaysPresent =
        hParent == kRootHandle && strName.compare(kSoftwareKey, Qt::CaseInsensitive) == 0;
    if (!bAlwaysPresent && !m_pState->registry.HasKey(strPath))
        return kRegValueNotFound;
    hKey = m_pState->Add(strPath);
    return kRegSuccess;
}

long CUserRegistry::CreateKey(HUserKey hParent, const QString& strName, HUserKey& hKey)
{
    hKey = kNoUserKey;
    const auto parent = m_pState->openKeys.constFind(hParent);
    if (parent == m_pState->openKeys.constEnd())
        return kRegInvalidKey;
    if (strName.isEmpty() || strName.contains(QLatin1Char('\\')))
        return kRegInvalidParameter;
    const QString strPath = *parent + QLatin1Char('\\') + strName;
    m_pState->registry.CreateKey(strPath);
    hKey = m_pState->Add(strPath);
    return kRegSuccess;
}

long CUserRegistry::QueryValue(HUserKey hKey, const QString& strName, SRegValue& value)
{
    const auto key = m_pState->openKeys.constFind(hKey);
    if (key == m_pState->openKeys.constEnd())
        return kRegInvalidKey;
    const CRegKey* pKey = m_pState->registry.FindKey(*key);
    const SRegValue* pValue = pKey ? pKey->FindValue(strName) : nullptr;
    if (!pValue)
        return kRegValueNotFound;
    value = *pValue;
    if (value.m_type == ERegValueType::Other)
        value.m_strData.clear();  // the file's text of a type the settings never use
    return kRegSuccess;
}

long CUserRegistry::SetValue(HUserKey hKey, const SRegValue& value)
{
    const auto key = m_pState->openKeys.constFind(hKey);
    if (key == m_pState->openKeys.constEnd())
        return kRegInvalidKey;
    if (value.m_type == ERegValueType::Other)
        return kRegInvalidParameter;
    m_pState->registry.CreateKey(*key).SetValue(value);
    return kRegSuccess;
}

long CUserRegistry::Flush(HUserKey hKey)
{
    if (!m_pState->openKeys.contains(hKey))
        return kRegInvalidKey;
    // A file that could not be read may still hold the user's other keys: it is moved aside
    // rather than written over, and left alone when even that fails.
    if (!m_pState->strFileProblem.isEmpty()) {
        if (!KeepUnreadableRegistryFile(m_pState->strFilePath, m_pState->strFileProblem))
            return kRegAccessDenied;
        m_pState->strFileProblem.clear();
    }
    return SaveRegistryFile(m_pState->strFilePath, m_pState->registry) ? kRegSuccess
                                                                       : kRegAccessDenied;
}

void CUserRegistry::Close(HUserKey hKey)
{
    if (hKey != kRootHandle)
        m_pState->openKeys.remove(hKey);
}
