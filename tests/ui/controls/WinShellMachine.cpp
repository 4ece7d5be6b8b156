#include "WinShellMachine.h"

#include "ui/BrowserLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <windows.h>
#include <shellapi.h>

namespace {

constexpr int kRecordDeadlineMs = 10000;
const QString kTestClass = QStringLiteral("TarnwickTest.HtmlPage");

const wchar_t* Wide(const QString& text)
{
    // The pointer lives only as long as the QString passed in, so callers use it within the same
    // call.
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

bool ClassesKeyExists(const QString& subKey)
{
    HKEY key = nullptr;
    // Opening for query is enough to tell whether the key exists; any failure counts as absent.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(subKey), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

QString RecorderPath()
{
    // The recorder program is looked for in the test program's own folder, with backslashes so it
    // fits a command line.
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/tarnwick_args_recorder.exe"));
}

} // namespace

QByteArray RegText(const QString& text)
{
    // The length is size plus one UTF-16 units at two bytes each: "ab" gives 6 bytes, the last two
    // being the zero terminator that utf16() supplies.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
}

CClassesValue::CClassesValue(const QString& subKey, const QString& text)
    : CClassesValue(subKey, RegText(text), REG_SZ)
{
}

CClassesValue::CClassesValue(const QString& subKey, const QByteArray& data, unsigned long type)
    : m_subKey(subKey)
{
    const QStringList parts = subKey.split(QLatin1Char('\\'));
    // Walks prefixes from the top (Foo, then Foo\shell, then Foo\shell\open) and stops at the
    // first that is missing, so deleting that key later removes every key this object made.
    for (qsizetype i = 1; i <= parts.size() && m_createdTop.isEmpty(); ++i) {
        const QString path = parts.mid(0, i).join(QLatin1Char('\\'));
        if (!ClassesKeyExists(path))
            m_createdTop = path;
    }
    // Only when every key already existed is there an old value to keep; otherwise the whole
    // created tree goes on destruction.
    if (m_createdTop.isEmpty())
        SaveOldValue();
    HKEY key = nullptr;
    // RegCreateKeyExW creates the missing keys along the path and opens existing ones. On failure
    // m_bSet stays false, and IsSet reports it.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, Wide(subKey), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // A null value name addresses the key's default value.
    m_bSet = RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
}

CClassesValue::~CClassesValue()
{
    if (!m_createdTop.isEmpty()) {
        // RegDeleteTreeW removes the created key with all its subkeys and values.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, Wide(m_createdTop));
        return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(m_subKey), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    // Either the saved bytes and type go back, or a default value that was not there before is
    // deleted.
    if (m_bHadValue)
        RegSetValueExW(key, nullptr, 0, m_oldType, reinterpret_cast<const BYTE*>(m_oldData.constData()),
                       static_cast<DWORD>(m_oldData.size()));
    else
        RegDeleteValueW(key, nullptr);
    RegCloseKey(key);
}

void CClassesValue::SaveOldValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(m_subKey), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    // The first query only asks for the size; the second fills the buffer, and the size it returns
    // replaces the first. If either fails, m_bHadValue stays false and the destructor deletes the
    // default value.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
        m_oldData.resize(bytes);
        m_bHadValue = RegQueryValueExW(key, nullptr, nullptr, &type,
                                       reinterpret_cast<BYTE*>(m_oldData.data()), &bytes) == ERROR_SUCCESS;
        m_oldData.resize(bytes);
        m_oldType = type;
    }
    RegCloseKey(key);
}

CBrokenShellWithHtmlClass::CBrokenShellWithHtmlClass(EBrokenHandler broken, EHtmlClass htmlClass)
{
    QString handler;
    if (broken == EBrokenHandler::MissingProgram) {
        // This path is inside a folder that is never made, so the handler's program cannot be
        // found.
        handler = m_dir.filePath(QStringLiteral("missing/browser.exe"));
    } else if (broken == EBrokenHandler::NotAProgram) {
        // An existing text file stands as the handler's program.
        handler = m_dir.filePath(QStringLiteral("notes.ini"));
        QFile notes(handler);
        if (notes.open(QIODevice::WriteOnly))
            notes.write("[notes]\r\n");
    }
    // EmptyCommand leaves the command empty. The others quote the program and the %1 placeholder,
    // as in "C:\...\notes.ini" "%1".
    const QString handlerCommand =
        handler.isEmpty() ? QString()
                          : QStringLiteral("\"%1\" \"%2\"").arg(QDir::toNativeSeparators(handler), QStringLiteral("%1"));
    // Both schemes get the same broken command, so any web address meets the shell's failure.
    for (const char* scheme : {"http", "https"})
        m_values.push_back(std::make_unique<CClassesValue>(
            QString::fromLatin1(scheme) + QStringLiteral("\\shell\\open\\command"), handlerCommand));
    if (htmlClass == EHtmlClass::None) {
        // An empty .htm value names no class, so the launcher has no fall-back.
        m_values.push_back(std::make_unique<CClassesValue>(QStringLiteral(".htm"), QString()));
        return;
    }
    m_values.push_back(std::make_unique<CClassesValue>(QStringLiteral(".htm"), kTestClass));
    // Options after the placeholder go with it.
    const QString command = QStringLiteral("\"%1\" \"%2\" \"%3\" --new-window")
                                .arg(RecorderPath(), RecordPath(), QStringLiteral("%1"));
    m_values.push_back(std::make_unique<CClassesValue>(
        kTestClass + QStringLiteral("\\shell\\open\\command"), command));
}

// Members are destroyed after this body runs, so background starts finish while the test classes
// are still in place.
CBrokenShellWithHtmlClass::~CBrokenShellWithHtmlClass()
{
    // A fall-back still starting must not find the machine's own classes again.
    BrowserLauncher::WaitForBackgroundStarts(kRecordDeadlineMs);
}

bool CBrokenShellWithHtmlClass::IsSet() const
{
    for (const auto& value : m_values)
        if (!value->IsSet())
            return false;
    return true;
}

QString CBrokenShellWithHtmlClass::RecordPath() const
{
    return QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("browser.args")));
}

QStringList CBrokenShellWithHtmlClass::WaitForBrowserArguments() const
{
    QFile record(RecordPath());
    // The recorder writes under a temporary name and then renames, so once the record exists it is
    // complete.
    if (!QTest::qWaitFor([&] { return record.exists(); }, kRecordDeadlineMs) ||
        !record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool CBrokenShellWithHtmlClass::BrowserRan() const
{
    // Checks existence only, without waiting; callers that need certainty wait for background
    // starts first.
    return QFile::exists(RecordPath());
}

std::vector<std::pair<int, QString>> ShellErrorCodesWithTheirTexts()
{
    // Code 0 has its own text alongside the SE_ERR codes and ERROR_BAD_FORMAT;
    // CHyperLink::OpenErrorText is expected to give each text exactly.
    return {
        {0, QStringLiteral("The operating system is out\nof memory or resources.")},
        {SE_ERR_FNF, QStringLiteral("The specified file was not found.")},
        {SE_ERR_PNF, QStringLiteral("The specified path was not found.")},
        {SE_ERR_ACCESSDENIED, QStringLiteral("The operating system denied\naccess to the specified file.")},
        {SE_ERR_OOM, QStringLiteral("There was not enough memory to complete the operation.")},
        {ERROR_BAD_FORMAT, QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).")},
        {SE_ERR_SHARE, QStringLiteral("A sharing violation occurred. ")},
        {SE_ERR_ASSOCINCOMPLETE, QStringLiteral("The filename association is\nincomplete or invalid.")},
        {SE_ERR_DDETIMEOUT,
         QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.")},
        {SE_ERR_DDEFAIL, QStringLiteral("The DDE transaction failed.")},
        {SE_ERR_DDEBUSY, QStringLiteral("The DDE transaction could not\nbe completed because other DDE "
                                        "transactions\nwere being processed.")},
        {SE_ERR_NOASSOC,
         QStringLiteral("There is no application associated\nwith the given filename extension.")},
        {SE_ERR_DLLNOTFOUND, QStringLiteral("The specified dynamic-link library was not found.")},
    };
}
