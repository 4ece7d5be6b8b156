#pragma once
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

// The value types the settings use. Anything else found in the file is kept as its text, so
// that it survives a write untouched.
enum class ERegValueType { Dword, String, Other };

struct SRegValue {
    QString m_strName;        // empty for the key's default value
    bool m_bDefault = false;  // the default value, written "@"
    ERegValueType m_type = ERegValueType::Other;
    uint32_t m_dwData = 0;    // Dword
    QString m_strData;        // String: the text itself; Other: the data as written after '='

    static SRegValue Dword(const QString& strName, uint32_t dwData);
    static SRegValue String(const QString& strName, const QString& strData);
    bool operator==(const SRegValue&) const = default;
};

// One key with its values in file order. Names compare without regard to case, as the
// registry's do; the spelling first seen is kept.
class CRegKey {
public:
    explicit CRegKey(const QString& strPath) : m_strPath(strPath) {}

    const QString& Path() const { return m_strPath; }
    const QList<SRegValue>& Values() const { return m_values; }
    const SRegValue* FindValue(const QString& strName, bool bDefault = false) const;
    // Replaces the value of the same name or appends it.
    void SetValue(const SRegValue& value);

    bool operator==(const CRegKey& other) const
    {
        return m_strPath == other.m_strPath && m_values == other.m_values;
    }

private:
    static QString IndexName(const QString& strName, bool bDefault);

    QString m_strPath;  // from the hive, e.g. HKEY_CURRENT_USER\software\Orvane Raduvavivov
    QList<SRegValue> m_values;
    QHash<QString, qsizetype> m_valueIndex;  // folded name -> position in m_values
};

// An in-memory registry: keys in file order, each with its typed values. Lookups are hashed
// so that a file of many thousands of keys still reads in linear time.
class CRegistryData {
public:
    const QList<CRegKey>& Keys() const { return m_keys; }
    const CRegKey* FindKey(const QString& strPath) const;
    // True when the key is present itself or as the parent of a present key.
    bool HasKey(const QString& strPath) const;
    // Finds the key or appends an empty one.
    CRegKey& CreateKey(const QString& strPath);
    // Keys that are unusable as registry paths: empty, an empty name between backslashes, or
    // the deletion form "-path".
    static bool IsValidKeyPath(const QString& strPath);

    bool operator==(const CRegistryData& other) const { return m_keys == other.m_keys; }

private:
    QList<CRegKey> m_keys;
    QHash<QString, qsizetype> m_keyIndex;  // folded path -> position in m_keys
};
