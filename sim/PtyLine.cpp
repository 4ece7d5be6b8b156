/*
 * Creates a pseudo-terminal pair for the simulator and watches the slave device for closes. Open
 * runs a fixed chain of steps, each needing the one before it, and on any failure closes all that
 * was opened so far and reports the failing step with its errno text. Close is safe to repeat
 * because every descriptor is reset to -1. AfterPeerClosed belongs after the inotify descriptor
 * turns readable.
 */
#include "sim/PtyLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString ErrnoText(const char* step)
{
    // errno is read here, before any other call can change it.
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

CPtyLine::~CPtyLine()
{
    Close();
}

bool CPtyLine::Open(QString& error)
{
    Close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        error = ErrnoText("posix_openpt");
        return false;
    }
    // Both calls must succeed before the slave device can be opened.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = ErrnoText("grantpt/unlockpt");
        Close();
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        error = ErrnoText("ptsname_r");
        Close();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = ErrnoText("open slave");
        Close();
        return false;
    }
    termios tio{};
    if (::tcgetattr(m_slave, &tio) != 0) {
        error = ErrnoText("tcgetattr");
        Close();
        return false;
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores modem control lines and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(m_slave, TCSANOW, &tio) != 0) {
        error = ErrnoText("tcsetattr");
        Close();
        return false;
    }
    m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Reports closes by any process that had the slave path open, whether for writing or not.
    if (m_watch < 0 || ::inotify_add_watch(m_watch, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        error = ErrnoText("inotify");
        Close();
        return false;
    }
    return true;
}

void CPtyLine::Close()
{
    // Each descriptor is set to -1 afterwards, so a second Close skips it.
    for (int* fd : {&m_watch, &m_slave, &m_master}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void CPtyLine::AfterPeerClosed()
{
    char events[4096];
    // The watch is non-blocking, so the loop ends once no close notices are left.
    while (m_watch >= 0 && ::read(m_watch, events, sizeof events) > 0) {
    }
    if (m_slave < 0)
        return;
    ::tcflush(m_slave, TCIFLUSH);
    ::ioctl(m_slave, TIOCNXCL);
}
