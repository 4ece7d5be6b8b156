/*
 * Builds typed registry values and stores keys and values in lists kept in insertion order. Each
 * list has a hash from the case-folded name to its position, so lookups and replacements take
 * constant time while file order is preserved. CreateKey and SetValue only ever append at the end,
 * which keeps every stored position valid.
 */
#include "platform/RegistryData.h"

SRegValue SRegValue::Dword(const QString& strName, uint32_t dwData)
{
    SRegValue value;
    value.m_strName = strName;
    value.m_type = ERegValueType::Dword;
    value.m_dwData = dwData;
    return value;
}

SRegValue SRegValue::String(const QString& strName, const QString& strData)
{
    SRegValue value;
    value.m_strName = strName;
    value.m_type = ERegValueType::String;
    value.m_strData = strData;
    return value;
}

// Example: a value named Baud indexes as "baud; the default value indexes as @ followed by its
// empty name. Case folding makes Baud and BAUD the same value.
QString CRegKey::IndexName(const QString& strName, bool bDefault)
{
    // The prefix keeps the default value apart from a value literally named "@".
    return (bDefault ? QStringLiteral("@") : QStringLiteral("\"")) + strName.toCaseFolded();
}

const SRegValue* CRegKey::FindValue(const QString& strName, bool bDefault) const
{
    const auto it = m_valueIndex.constFind(IndexName(strName, bDefault));
    return it == m_valueIndex.constEnd() ? nullptr : &m_values[*it];
}

void CRegKey::SetValue(const SRegValue& value)
{
    const QString strIndex = IndexName(value.m_strName, value.m_bDefault);
    const auto it = m_valueIndex.constFind(strIndex);
    if (it != m_valueIndex.constEnd()) {
        // Replacing in place keeps the value at its original position in file order.
        m_values[*it] = value;
        return;
    }
    m_valueIndex.insert(strIndex, m_values.size());
    m_values.append(value);
}

const CRegKey* CRegistryData::FindKey(const QString& strPath) const
{
    const auto it = m_keyIndex.constFind(strPath.toCaseFolded());
    return it == m_keyIndex.constEnd() ? nullptr : &m_keys[*it];
}

bool CRegistryData::HasKey(const QString& strPath) const
{
    if (FindKey(strPath))
        return true;
    // A key also counts as present when some stored path starts with this path and a backslash, so
    // A\B exists if only A\B\C was created. This fallback scans every key.
    const QString strPrefix = strPath + QLatin1Char('\\');
    for (const CRegKey& key : m_keys) {
        if (key.Path().startsWith(strPrefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

CRegKey& CRegistryData::CreateKey(const QString& strPath)
{
    const QString strFolded = strPath.toCaseFolded();
    const auto it = m_keyIndex.constFind(strFolded);
    if (it != m_keyIndex.constEnd())
        return m_keys[*it];
    // The new key's position is the list size before the append.
    m_keyIndex.insert(strFolded, m_keys.size());
    m_keys.append(CRegKey(strPath));
    // The reference points into m_keys, so a later CreateKey that appends can leave it dangling.
    return m_keys.last();
}

bool CRegistryData::IsValidKeyPath(const QString& strPath)
{
    if (strPath.isEmpty() || strPath.startsWith(QLatin1Char('-')))
        return false;
    // Example: A\\B splits into A, an empty part and B, and is refused; a leading or trailing
    // backslash is refused the same way.
    const QStringList parts = strPath.split(QLatin1Char('\\'));
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
    }
    return true;
}
