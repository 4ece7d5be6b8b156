// The settings in the Windows registry, checked on the registry itself: every test runs in a
// hive of its own, a fresh key that HKEY_CURRENT_USER stands for in this process
// (RegOverridePredefKey), so the user's own settings are never read or touched.
#include "settings/Settings.h"
#include "settings/VexRegistry.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <optional>
#include <ostream>
#include <string>

#include <windows.h>

namespace {

// Relative to HKEY_CURRENT_USER, so while a private hive overrides that key, this path points
// inside the hive.
constexpr wchar_t kSettingsKey[] = L"software\\Orvane Raduvavivov\\Tarnwick\\Settings";
// The parent of every private hive below the real HKEY_CURRENT_USER. Each destructor tries to
// delete it once its own hive is gone.
constexpr wchar_t kTestHivesKey[] = L"Software\\Tarnwick tests";

// Start values that differ from everything the tests store, so an overwritten field shows.
SAppSettings StartValues()
{
    // The field order is mode, port, URL, e-mail, and none of these values is stored by any test.
    return SAppSettings{7, 42, QStringLiteral("start-url"), QStringLiteral("start-mail")};
}

void ExpectSame(const SAppSettings& actual, const SAppSettings& expected)
{
    EXPECT_EQ(actual.m_bUseUSBPort, expected.m_bUseUSBPort);
    EXPECT_EQ(actual.m_nPortNum, expected.m_nPortNum);
    EXPECT_EQ(actual.m_strUploadCrashURL, expected.m_strUploadCrashURL);
    EXPECT_EQ(actual.m_strUploadCrashEmail, expected.m_strUploadCrashEmail);
}

// A field without a usable stored value keeps its start value.
SAppSettings ReadSettings()
{
    SAppSettings settings = StartValues();
    ExchangeSettings(settings, 1);
    return settings;
}

// The four bytes of the number in memory order, which on Windows is the little-endian layout of
// REG_DWORD.
QByteArray DwordBytes(uint32_t number)
{
    return QByteArray(reinterpret_cast<const char*>(&number), sizeof number);
}

// A text as the registry keeps a REG_SZ: UTF-16 with its terminating character.
QByteArray TextBytes(const QString& text)
{
    // utf16() ends with a zero code unit, so size()+1 units cover the terminator at two bytes
    // each: "abc" gives 8 bytes.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
}

// A hive of the test's own below the real one, standing in for HKEY_CURRENT_USER in this
// process while the object lives. Like every user's hive it has a "software" key, unless asked
// not to.
class CPrivateUserHive {
public:
    // The name joins the process id and a counter, so concurrent test processes, and hives within
    // one process, get different keys.
    explicit CPrivateUserHive(bool bWithSoftwareKey = true)
    {
        static std::atomic<int> counter{0};
        m_name = std::wstring(kTestHivesKey) + L"\\hive-" + std::to_wstring(::GetCurrentProcessId())
            + L"-" + std::to_wstring(counter++);
        // Created under the real HKEY_CURRENT_USER, before the override below redirects that key.
        EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, m_name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &m_hHive, nullptr),
                  ERROR_SUCCESS);
        if (bWithSoftwareKey) {
            HKEY hSoftware = nullptr;
            EXPECT_EQ(::RegCreateKeyExW(m_hHive, L"software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &hSoftware, nullptr),
                      ERROR_SUCCESS);
            ::RegCloseKey(hSoftware);
        }
        // From here until the destructor, HKEY_CURRENT_USER in this process opens the new hive.
        EXPECT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, m_hHive), ERROR_SUCCESS);
    }
    // The override is removed first, so the names below are deleted from the real
    // HKEY_CURRENT_USER and not from inside the hive.
    ~CPrivateUserHive()
    {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        ::RegCloseKey(m_hHive);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestHivesKey);  // only once no other run uses it
    }
    // A copy would remove the override and delete the hive a second time when it is destroyed.
    CPrivateUserHive(const CPrivateUserHive&) = delete;
    CPrivateUserHive& operator=(const CPrivateUserHive&) = delete;

private:
    std::wstring m_name;
    HKEY m_hHive = nullptr;
};

// The defaulted == compares type and bytes together. PrintTo makes a failing comparison show both,
// with the bytes in hex.
struct SRawValue {
    DWORD type = REG_NONE;
    QByteArray bytes;
    bool operator==(const SRawValue&) const = default;
};

void PrintTo(const SRawValue& value, std::ostream* os)
{
    *os << "type " << value.type << ", bytes " << value.bytes.toHex(' ').toStdString();
}

// A value of the settings key as the registry holds it; nothing when it is missing.
std::optional<SRawValue> ReadRaw(const wchar_t* pName)
{
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return std::nullopt;
    SRawValue value;
    DWORD size = 0;
    LONG status = ::RegQueryValueExW(hKey, pName, nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        status = ::RegQueryValueExW(hKey, pName, nullptr, &value.type,
                                    reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    }
    ::RegCloseKey(hKey);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// RegCreateKeyExW also creates every missing key on the path to the settings key.
void WriteRaw(const wchar_t* pName, DWORD type, const QByteArray& bytes)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(::RegSetValueExW(hKey, pName, 0, type, reinterpret_cast<const BYTE*>(bytes.constData()),
                               static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    ::RegCloseKey(hKey);
}

bool KeyExists(const wchar_t* pPath)
{
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, pPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(hKey);
    return true;
}

// The four values as a write must leave them, types and bytes.
void ExpectStoredExactly(const SAppSettings& settings)
{
    const struct {
        const wchar_t* name;
        SRawValue expected;
    } values[] = {
        {L"UseUSBPort", {REG_DWORD, DwordBytes(static_cast<uint32_t>(settings.m_bUseUSBPort))}},
        {L"PortNum", {REG_DWORD, DwordBytes(static_cast<uint32_t>(settings.m_nPortNum))}},
        {L"UploadCrashURL", {REG_SZ, TextBytes(settings.m_strUploadCrashURL)}},
        {L"UploadCrashEmail", {REG_SZ, TextBytes(settings.m_strUploadCrashEmail)}},
    };
    for (const auto& value : values) {
        SCOPED_TRACE(QString::fromWCharArray(value.name).toStdString());
        const std::optional<SRawValue> stored = ReadRaw(value.name);
        // A missing value stops this helper at once, so *stored is never read when there is no
        // value.
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, value.expected);
    }
}

TEST(WinSettings, FirstRunKeepsFieldsThenWriteCreatesKeyPathAndAllValues)
{
    CPrivateUserHive hive;
    ExpectSame(ReadSettings(), StartValues());
    // The application's own start values: RS232 mode and port 0, which the window turns into 1.
    SAppSettings first;
    ExchangeSettings(first, 1);
    ExpectSame(first, SAppSettings{0, 0, QString(), QString()});
    EXPECT_FALSE(ReadRaw(L"UseUSBPort").has_value()) << "reading must not write a value";

    SAppSettings settings{1, 3, QStringLiteral("https://example.invalid/crash?a=\"b\""),
                          QStringLiteral("support\\desk@example.invalid")};
    ExchangeSettings(settings, 0);
    EXPECT_TRUE(KeyExists(kSettingsKey));
    ExpectStoredExactly(settings);
    ExpectSame(ReadSettings(), settings);
}

TEST(WinSettings, EveryValueReadsBackExactlyAsWritten)
{
    CPrivateUserHive hive;
    // Besides the file-store cases, adds a 100000-character URL, which is stored as 200002 bytes
    // with its terminator.
    const SAppSettings cases[] = {
        {1, 3, QStringLiteral("https://example.invalid/a=b]c"), QStringLiteral("x@y.invalid")},
        {0, 255, QStringLiteral("say \"hi\""), QStringLiteral("C:\\dir\\")},
        {0, -1, QString(), QStringLiteral("  spaced  ")},
        {1, INT_MIN, QStringLiteral("Größe 日本 \U0001F600"), QStringLiteral("[x]=\"y\";z")},
        {0, INT_MAX, QStringLiteral("two\nlines\r\tand tab"), QStringLiteral("\\\"")},
        {1, 0, QString(QChar(0xD800)) + QStringLiteral("lone surrogate"), QStringLiteral("\\")},
        {0, 1, QString(100000, u'x'), QStringLiteral("long text before")},
    };
    for (const SAppSettings& written : cases) {
        // Only the first 40 characters go into the trace, so the long case stays readable.
        SCOPED_TRACE(written.m_strUploadCrashURL.left(40).toStdString());
        SAppSettings copy = written;
        ExchangeSettings(copy, 0);
        ExpectSame(copy, written);  // writing leaves the fields alone
        ExpectStoredExactly(written);
        ExpectSame(ReadSettings(), written);
    }
}

TEST(WinSettings, ValueOfWrongTypeIsIgnoredAndReplacedByTheNextWrite)
{
    struct SCase {
        const char* what;
        const wchar_t* name;
        DWORD type;
        QByteArray bytes;
        SAppSettings expected;
    };
    const SAppSettings start = StartValues();
    // A number is accepted only as a four-byte REG_DWORD, and a text only as REG_SZ. Big-endian,
    // two-byte, eight-byte, binary, expandable and multi-string forms all leave the start values.
    const SCase cases[] = {
        {"mode as text", L"UseUSBPort", REG_SZ, TextBytes(QStringLiteral("1")), start},
        {"port as binary", L"PortNum", REG_BINARY, DwordBytes(5), start},
        {"port big-endian", L"PortNum", REG_DWORD_BIG_ENDIAN, QByteArray("\0\0\0\5", 4), start},
        {"port of two bytes", L"PortNum", REG_DWORD, QByteArray("\5\0", 2), start},
        {"port of eight bytes", L"PortNum", REG_QWORD, QByteArray("\5\0\0\0\0\0\0\0", 8), start},
        {"address as number", L"UploadCrashURL", REG_DWORD, DwordBytes(1), start},
        {"e-mail expandable", L"UploadCrashEmail", REG_EXPAND_SZ, TextBytes(QStringLiteral("A")), start},
        {"address as list", L"UploadCrashURL", REG_MULTI_SZ,
         TextBytes(QStringLiteral("A")) + QByteArray(2, '\0'), start},
        {"mode as number", L"UseUSBPort", REG_DWORD, DwordBytes(1),
         {1, start.m_nPortNum, start.m_strUploadCrashURL, start.m_strUploadCrashEmail}},
    };
    const SAppSettings written{0, 9, QStringLiteral("url"), QStringLiteral("mail")};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh hive for each case, so a wrong-typed value never meets the previous case's
        // values.
        CPrivateUserHive hive;
        WriteRaw(c.name, c.type, c.bytes);
        ExpectSame(ReadSettings(), c.expected);

        SAppSettings copy = written;
        // The write replaces the wrong-typed value with one of the right type, which
        // ExpectStoredExactly checks down to the bytes.
        ExchangeSettings(copy, 0);
        ExpectStoredExactly(written);
    }
}

TEST(WinSettings, StoredTextIsTakenWithinItsOwnBytes)
{
    const QString text = QStringLiteral("abc");
    // Drops the two terminator bytes, leaving 6 bytes for "abc".
    const QByteArray unterminated = TextBytes(text).chopped(2);
    const QString longText(70000, u'y');
    // The text is taken from the stored bytes alone. A missing terminator still gives the whole
    // text, and zero bytes or a lone terminator give an empty text. An odd byte count is refused,
    // so the field keeps its start value.
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<QString> expected;  // nothing: the field keeps its value
    } cases[] = {
        {"terminated", TextBytes(text), text},
        {"without terminator", unterminated, text},
        {"long, without terminator", TextBytes(longText).chopped(2), longText},
        {"only the terminator", QByteArray(2, '\0'), QString()},
        {"no bytes", QByteArray(), QString()},
        {"odd size", unterminated + 'x', std::nullopt},
        {"one byte", QByteArray(1, 'x'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrivateUserHive hive;
        WriteRaw(L"UploadCrashURL", REG_SZ, c.bytes);
        EXPECT_EQ(ReadSettings().m_strUploadCrashURL,
                  c.expected.value_or(StartValues().m_strUploadCrashURL));
    }
}

TEST(WinSettings, WithoutTheUsersSoftwareKeyNothingIsReadOrKept)
{
    // This hive has no software key. The write must not create one, and nothing is stored.
    CPrivateUserHive hive(false);
    ExpectSame(ReadSettings(), StartValues());
    SAppSettings settings{1, 5, QStringLiteral("u"), QStringLiteral("e")};
    ExchangeSettings(settings, 0);
    EXPECT_FALSE(KeyExists(L"software"));
    ExpectSame(ReadSettings(), StartValues());
}

TEST(WinSettings, ExchangeStringReportsTheStatus)
{
    CPrivateUserHive hive;
    WriteRaw(L"Text", REG_SZ, TextBytes(QStringLiteral("abc")));
    WriteRaw(L"Number", REG_DWORD, DwordBytes(1));
    CVexRegistry registry(1);
    registry.SetSection(QStringLiteral("Settings"));
    QString text = QStringLiteral("before");
    // The same statuses as the file store: a missing name is not found, a dword is skipped with
    // success, and names match regardless of letter case.
    EXPECT_EQ(registry.ExchangeString(QStringLiteral("Missing"), text), kRegValueNotFound);
    EXPECT_EQ(text, QStringLiteral("before"));
    EXPECT_EQ(registry.ExchangeString(QStringLiteral("Number"), text), kRegSuccess);
    EXPECT_EQ(text, QStringLiteral("before"));
    EXPECT_EQ(registry.ExchangeString(QStringLiteral("text"), text), kRegSuccess);
    EXPECT_EQ(text, QStringLiteral("abc"));
}

}  // namespace
