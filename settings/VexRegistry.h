#pragma once
#include "platform/UserRegistry.h"

#include <QString>

#include <optional>

// The registry wrapper for one exchange, in one direction: reading values into fields or
// writing fields as values, in the current user's registry (CUserRegistry). Status codes are
// the registry's kReg... codes.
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
    void CloseKey(HUserKey& hKey);
    // Flushes the application key if something was written, then closes the section key (when
    // it is a key of its own) and the application key.
    void FlushAndCloseKeys();

    int m_bReadMode;
    QString m_strSection;
    HUserKey m_hRootKey = kNoUserKey;
    HUserKey m_hAppKey = kNoUserKey;
    HUserKey m_hSectionKey = kNoUserKey;
    int m_bDirty = 0;
    QString m_strCompanyName;
    QString m_strApplicationName;

    // Made afresh by each OpenAppKey, so that it sees the registry as it is then.
    std::optional<CUserRegistry> m_registry;
};
