#pragma once
#include <QByteArray>

// Sets an environment variable for the length of a test and restores it afterwards.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_bWasSet(qEnvironmentVariableIsSet(name)), m_oldValue(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~CScopedEnv()
    {
        if (m_bWasSet)
            qputenv(m_name, m_oldValue);
        else
            qunsetenv(m_name);
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_bWasSet;
    QByteArray m_oldValue;
};
