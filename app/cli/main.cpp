// tarnwick-cli: the updater's logger work on a terminal, for scripts and machines without a
// display.

#include "app/cli/CliCommands.h"
#include "app/cli/CliOptions.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe on the output must not kill a transfer

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (IsCliVersionRequest(arguments)) {
        std::fputs(qPrintable(CliVersionText()), stdout);
        return kExitSuccess;
    }

    SCliIo io;
    io.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    io.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
    io.colour = StatusColourWanted(io.outIsTerminal);
    return RunCli(arguments, io);
}
