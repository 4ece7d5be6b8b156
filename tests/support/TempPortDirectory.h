#pragma once
#include "platform/ConfigPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A private per-user configuration for one test: XDG_CONFIG_HOME points at a temporary folder
// for the object's lifetime, so the port directory is the test's own.
class CTempPortDirectory {
public:
    CTempPortDirectory()
    {
        m_hadOldValue = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_oldValue = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        QDir().mkpath(PortDirectory());
    }
    ~CTempPortDirectory()
    {
        if (m_hadOldValue)
            qputenv("XDG_CONFIG_HOME", m_oldValue);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    CTempPortDirectory(const CTempPortDirectory&) = delete;
    CTempPortDirectory& operator=(const CTempPortDirectory&) = delete;

    QString Path() const { return PortDirectory(); }

    // COM<n> as a link to `target`, with a description line when `name` is not empty.
    bool Register(int comNumber, const QString& target, const QString& name = {}) const
    {
        const QString entry = Path() + QStringLiteral("/COM%1").arg(comNumber);
        if (!QFile::link(target, entry))
            return false;
        if (name.isEmpty())
            return true;
        QFile nameFile(entry + QStringLiteral(".name"));
        return nameFile.open(QIODevice::WriteOnly) && nameFile.write(name.toUtf8() + '\n') > 0;
    }

private:
    QTemporaryDir m_home;
    bool m_hadOldValue = false;
    QByteArray m_oldValue;
};
