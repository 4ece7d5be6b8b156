#pragma once
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// A pseudo-terminal for tests: the test plays the logger on the master side, the code under
// test opens the slave by its path like any serial port.
class CPtyPair {
public:
    CPtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const char* name = ::ptsname(m_master);
        if (name != nullptr)
            m_slavePath = QString::fromLocal8Bit(name);
    }
    ~CPtyPair() { CloseMaster(); }
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    bool IsValid() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    int Master() const { return m_master; }
    const QString& SlavePath() const { return m_slavePath; }

    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    bool WriteAll(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Reads until `count` bytes came or nothing more arrives within `quietMs`.
    QByteArray ReadUpTo(qsizetype count, int quietMs = 1000)
    {
        QByteArray got;
        while (got.size() < count) {
            pollfd entry{m_master, POLLIN, 0};
            if (::poll(&entry, 1, quietMs) <= 0 || (entry.revents & POLLIN) == 0)
                break;
            char chunk[4096];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            got.append(chunk, n);
        }
        return got;
    }

private:
    int m_master = -1;
    QString m_slavePath;
};
