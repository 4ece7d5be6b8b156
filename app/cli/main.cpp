// tarnwick-cli: the updater's logger work on a terminal, for scripts and machines without a
// display.

#include "app/cli/CliCommands.h"

#include <QCoreApplication>

#include <csignal>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe on the output must not kill a transfer

    SCliIo io;
    io.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    io.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
    return RunCli(QCoreApplication::arguments().mid(1), io);
}
