#include "app/cli/SystemIo.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <unistd.h>

void PrepareStandardStreams()
{
    // Without this, a closed pipe on the output kills the program, transfer or not.
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminalInput(FILE* stream)
{
    const int fd = ::fileno(stream);
    return fd >= 0 && ::isatty(fd) == 1;
}

bool IsTerminalOutput(FILE* stream)
{
    // Every terminal that TERM names takes the few codes written here.
    const int fd = ::fileno(stream);
    return fd >= 0 && ::isatty(fd) == 1;
}

bool TerminalKindUnknown()
{
    return qEnvironmentVariableIsEmpty("TERM");
}

void WriteText(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void WriteStraightToOutput(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const int out = ::fileno(stream);
    for (qsizetype written = 0; out >= 0 && written < bytes.size();) {
        const ssize_t n = ::write(out, bytes.constData() + written,
                                  static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // nowhere left to say it
        written += n;
    }
}

void CloseDescriptor(int fd)
{
    ::close(fd);
}
