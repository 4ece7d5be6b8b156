#include "settings/VexRegistry.h"

#include "settings/RegistryFile.h"
#include "platform/ConfigPaths.h"

namespace {

const QString kCurrentUserHive = QStringLiteral("HKEY_CURRENT_USER");
const QString kSoftwareKey = QStringLiteral("software");

QString SubKeyPath(const QString& strParent, const QString& strName)
{
    return strParent + QLatin1Char('\\') + strName;
}

}  // namespace

CVexRegistry::CVexRegistry(int bReadMode)
    : m_bReadMode(bReadMode)
    , m_strCompanyName(QStringLiteral("Orvane Raduvavivov"))
    , m_strApplicationName(QStringLiteral("Tarnwick"))
    , m_strFilePath(RegistryFilePath())
{
    OpenAppKey();
}

CVexRegistry::~CVexRegistry()
{
    if (m_bDirty)
        FlushAppKey();
    m_hSectionKey.clear();
    m_hAppKey.clear();
}

bool CVexRegistry::OpenAppKey()
{
    if (m_bDirty)
        FlushAppKey();
    m_bDirty = 0;
    m_hSectionKey.clear();
    m_hAppKey.clear();

    m_registry = LoadRegistryFile(m_strFilePath, m_strFileProblem);
    m_hRootKey = kCurrentUserHive;
    const QString hSoftware = OpenExistingSubKey(m_hRootKey, kSoftwareKey);
    const QString hCompany =
        hSoftware.isEmpty() ? QString() : CreateSubKey(hSoftware, m_strCompanyName);
    if (!hCompany.isEmpty())
        m_hAppKey = CreateSubKey(hCompany, m_strApplicationName);

    m_hSectionKey.clear();
    m_strSection.clear();
    return !m_hAppKey.isEmpty();
}

void CVexRegistry::SetSection(const QString& strSection)
{
    m_hSectionKey.clear();
    m_strSection = strSection;
    m_hSectionKey = CreateSubKey(m_hAppKey, m_strSection);
    if (m_hSectionKey.isEmpty())
        m_hSectionKey = m_hAppKey;
}

void CVexRegistry::ExchangeDword(const QString& strName, int& nValue)
{
    if (m_bReadMode) {
        const SRegValue* pValue = FindSectionValue(strName);
        if (pValue && pValue->m_type == ERegValueType::Dword)
            nValue = static_cast<int>(pValue->m_dwData);
        return;
    }
    if (!m_hSectionKey.isEmpty())
        m_registry.CreateKey(m_hSectionKey)
            .SetValue(SRegValue::Dword(strName, static_cast<uint32_t>(nValue)));
    m_bDirty = 1;
}

long CVexRegistry::ExchangeString(const QString& strName, QString& strValue)
{
    if (m_bReadMode) {
        if (m_hSectionKey.isEmpty())
            return kRegInvalidKey;
        const SRegValue* pValue = FindSectionValue(strName);
        if (!pValue)
            return kRegValueNotFound;
        if (pValue->m_type == ERegValueType::String)
            strValue = pValue->m_strData;
        return kRegSuccess;
    }
    m_bDirty = 1;
    if (m_hSectionKey.isEmpty())
        return kRegInvalidKey;
    m_registry.CreateKey(m_hSectionKey).SetValue(SRegValue::String(strName, strValue));
    return kRegSuccess;
}

QString CVexRegistry::OpenExistingSubKey(const QString& strParent, const QString& strName) const
{
    if (strParent.isEmpty())
        return {};
    const QString strPath = SubKeyPath(strParent, strName);
    // The user's software key always exists on the platform registry; here the file may
    // simply not have been written yet.
    const bool bAlwaysPresent = strParent == kCurrentUserHive
        && strName.compare(kSoftwareKey, Qt::CaseInsensitive) == 0;
    return (bAlwaysPresent || m_registry.HasKey(strPath)) ? strPath : QString();
}

QString CVexRegistry::CreateSubKey(const QString& strParent, const QString& strName)
{
    if (strParent.isEmpty() || strName.isEmpty() || strName.contains(QLatin1Char('\\')))
        return {};
    const QString strPath = SubKeyPath(strParent, strName);
    m_registry.CreateKey(strPath);
    return strPath;
}

void CVexRegistry::FlushAppKey()
{
    if (m_hAppKey.isEmpty())
        return;
    // A file that could not be read may still hold the user's other keys: it is moved aside
    // rather than written over, and left alone when even that fails.
    if (!m_strFileProblem.isEmpty()) {
        if (!KeepUnreadableRegistryFile(m_strFilePath, m_strFileProblem))
            return;
        m_strFileProblem.clear();
    }
    // Nothing reports a lost write: the settings are then simply not kept.
    SaveRegistryFile(m_strFilePath, m_registry);
}

const SRegValue* CVexRegistry::FindSectionValue(const QString& strName) const
{
    const CRegKey* pKey = m_hSectionKey.isEmpty() ? nullptr : m_registry.FindKey(m_hSectionKey);
    return pKey ? pKey->FindValue(strName) : nullptr;
}
