#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

// What the Windows tests of opening a link set up, kept apart from windows.h: the window's
// colour type (ui/ColorRef.h) shares its name with one of Windows' own, so a test of the link
// control cannot include both. Wine's classes root does not take the current user's classes, so
// these change the classes root itself and put every value back afterwards.

// The bytes of a REG_SZ value: UTF-16 with its terminator.
QByteArray RegText(const QString& text);

// The default value of one key under the classes root, set for a test and put back as it was:
// the old value restored, or the keys the test made deleted. `type` is a REG_* value type.
class CClassesValue {
public:
    CClassesValue(const QString& subKey, const QByteArray& data, unsigned long type);
    explicit CClassesValue(const QString& subKey, const QString& text);
    ~CClassesValue();
    CClassesValue(const CClassesValue&) = delete;
    CClassesValue& operator=(const CClassesValue&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    void SaveOldValue();

    QString m_subKey;
    QString m_createdTop; // the first key the test made; empty when the key was there
    bool m_bHadValue = false;
    unsigned long m_oldType = 0;
    QByteArray m_oldData;
    bool m_bSet = false;
};

// How the shell's handler of web addresses is broken, each giving the shell a failure of its own.
enum class EBrokenHandler {
    MissingProgram, // its program is gone
    EmptyCommand,   // no command at all
    NotAProgram,    // its "program" is a text file
};

// Whether the ".htm" class names a program that opens pages.
enum class EHtmlClass {
    StandInBrowser, // a stand-in browser that records its arguments into a file
    None,           // no class at all
};

// A machine whose shell cannot open web addresses and whose ".htm" class opens pages with a
// stand-in browser that records its arguments into a file, or has none.
class CBrokenShellWithHtmlClass {
public:
    explicit CBrokenShellWithHtmlClass(EBrokenHandler broken = EBrokenHandler::MissingProgram,
                                       EHtmlClass htmlClass = EHtmlClass::StandInBrowser);
    ~CBrokenShellWithHtmlClass();
    CBrokenShellWithHtmlClass(const CBrokenShellWithHtmlClass&) = delete;
    CBrokenShellWithHtmlClass& operator=(const CBrokenShellWithHtmlClass&) = delete;

    bool IsSet() const;
    // The stand-in browser's arguments; empty if it did not run.
    QStringList WaitForBrowserArguments() const;
    bool BrowserRan() const;

private:
    QString RecordPath() const;

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<CClassesValue>> m_values;
};

// The shell's error codes as Windows' headers name them, each with the text the window shows.
std::vector<std::pair<int, QString>> ShellErrorCodesWithTheirTexts();
