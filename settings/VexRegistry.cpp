/*
 * Wraps one pass of reads or writes of per-user registry values kept under
 * software\<company>\<application>. The constructor opens the application key, SetSection picks
 * the subkey that later Exchange calls use, and the destructor flushes and closes what is open.
 * The section handle is either a key of its own or the same handle as the application key, so each
 * close first checks which it is, so that one handle is never closed twice. One flag records
 * whether anything was written, and only then is the application key flushed.
 */
#include "settings/VexRegistry.h"

namespace {

const QString kSoftwareKey = QStringLiteral("software");

}  // namespace

CVexRegistry::CVexRegistry(int bReadMode)
    : m_bReadMode(bReadMode)
    , m_strCompanyName(QStringLiteral("Orvane Raduvavivov"))
    , m_strApplicationName(QStringLiteral("Tarnwick"))
{
    OpenAppKey();
}

CVexRegistry::~CVexRegistry()
{
    FlushAndCloseKeys();
}

bool CVexRegistry::OpenAppKey()
{
    // Lets OpenAppKey be called again; the earlier key's writes are flushed before the flag is
    // cleared below.
    FlushAndCloseKeys();
    m_bDirty = 0;

    m_registry.emplace();
    m_hRootKey = m_registry->Root();
    HUserKey hSoftware = kNoUserKey;
    HUserKey hCompany = kNoUserKey;
    // A failed step leaves its key at kNoUserKey, and with it the application key.
    if (m_registry->OpenKey(m_hRootKey, kSoftwareKey, hSoftware) == kRegSuccess
        && m_registry->CreateKey(hSoftware, m_strCompanyName, hCompany) == kRegSuccess) {
        m_registry->CreateKey(hCompany, m_strApplicationName, m_hAppKey);
    }
    // The intermediate keys are closed on every path; CloseKey passes over any that stayed
    // kNoUserKey.
    CloseKey(hCompany);
    CloseKey(hSoftware);

    m_hSectionKey = kNoUserKey;
    m_strSection.clear();
    return m_hAppKey != kNoUserKey;
}

void CVexRegistry::SetSection(const QString& strSection)
{
    // When the section is the application key itself, closing it here would close the application
    // key as well.
    if (m_hSectionKey != m_hAppKey)
        CloseKey(m_hSectionKey);
    m_hSectionKey = kNoUserKey;
    m_strSection = strSection;
    // Without an application key the section also stays kNoUserKey, because the fallback copies
    // that value.
    if (m_hAppKey == kNoUserKey
        || m_registry->CreateKey(m_hAppKey, m_strSection, m_hSectionKey) != kRegSuccess
        || m_hSectionKey == kNoUserKey) {
        m_hSectionKey = m_hAppKey;
    }
}

void CVexRegistry::ExchangeDword(const QString& strName, int& nValue)
{
    if (m_bReadMode) {
        SRegValue value;
        if (m_registry->QueryValue(m_hSectionKey, strName, value) == kRegSuccess
            && value.m_type == ERegValueType::Dword) {
            // The stored 32 bits are reinterpreted as int, so 0xFFFFFFFF reads back as -1.
            nValue = static_cast<int>(value.m_dwData);
        }
        return;
    }
    // A write that fails is not reported: the setting is then simply not kept.
    m_registry->SetValue(m_hSectionKey, SRegValue::Dword(strName, static_cast<uint32_t>(nValue)));
    // Set whatever SetValue returned, so a flush follows at close.
    m_bDirty = 1;
}

long CVexRegistry::ExchangeString(const QString& strName, QString& strValue)
{
    if (m_bReadMode) {
        SRegValue value;
        const long status = m_registry->QueryValue(m_hSectionKey, strName, value);
        if (status == kRegSuccess && value.m_type == ERegValueType::String)
            strValue = value.m_strData;
        // A value of another type still returns kRegSuccess while the field is left unchanged.
        return status;
    }
    const long status = m_registry->SetValue(m_hSectionKey, SRegValue::String(strName, strValue));
    m_bDirty = 1;
    return status;
}

void CVexRegistry::CloseKey(HUserKey& hKey)
{
    if (hKey != kNoUserKey)
        m_registry->Close(hKey);
    hKey = kNoUserKey;
}

void CVexRegistry::FlushAndCloseKeys()
{
    // The constructor's first OpenAppKey arrives here before any registry object exists.
    if (!m_registry)
        return;
    if (m_bDirty && m_hAppKey != kNoUserKey)
        m_registry->Flush(m_hAppKey);
    if (m_hSectionKey != m_hAppKey)
        CloseKey(m_hSectionKey);
    m_hSectionKey = kNoUserKey;
    CloseKey(m_hAppKey);
}
