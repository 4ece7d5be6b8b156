#pragma once
#include "settings/RegistryData.h"

#include <QString>

// Status codes of the registry operations, with the platform registry's numbers.
inline constexpr long kRegSuccess = 0;         // the operation succeeded
inline constexpr long kRegValueNotFound = 2;   // no value of that name
inline constexpr long kRegInvalidKey = 6;      // no open key to work in

// The registry wrapper for one exchange, in one direction: reading values into fields or
// writing fields as values. The per-user registry file is read when the application key is
// opened; changes are kept in memory and a flush writes the file.
class CVexRegistry {
public:
    explicit CVexRegistry(int bReadMode);
    virtual ~CVexRegistry();
    CVexRegistry(const CVexRegistry&) = delete;
    CVexRegistry& operator=(const CVexRegistry&) = delete;

    // Flushes and closes what is open, then opens software\<company>\<application> anew and
    // clears the section. Returns whether the application key is open.
    bool OpenAppKey();
    // Opens or creates the section below the application key; when that fails the
    // application key itself serves as the section.
    void SetSection(const QString& strSection);
    // Read mode: copies a stored 32-bit number into the field; a missing value or one of
    // another type leaves it. Write mode: stores the field as a 32-bit number.
    void ExchangeDword(const QString& strName, int& nValue);
    // Read mode: copies a stored text into the field; a missing value or one of another type
    // leaves it. Write mode: stores the field as text. Returns a kReg... status code.
    long ExchangeString(const QString& strName, QString& strValue);

private:
    // Each returns the new key's path, or an empty text when the key cannot be opened.
    QString OpenExistingSubKey(const QString& strParent, const QString& strName) const;
    QString CreateSubKey(const QString& strParent, const QString& strName);
    void FlushAppKey();
    // The value to read in the current section, or null.
    const SRegValue* FindSectionValue(const QString& strName) const;

    // Keys are held as their paths; an empty path is a closed key.
    int m_bReadMode;
    QString m_strSection;
    QString m_hRootKey;
    QString m_hAppKey;
    QString m_hSectionKey;
    int m_bDirty = 0;
    QString m_strCompanyName;
    QString m_strApplicationName;

    QString m_strFilePath;
    CRegistryData m_registry;
    // Why the file that was there could not be read; it is kept aside before the first save.
    QString m_strFileProblem;
};
