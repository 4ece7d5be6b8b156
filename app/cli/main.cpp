// tarnwick-cli: the updater's logger work on a terminal, for scripts and machines without a
// display.

#include "app/cli/CliCommands.h"
#include "app/cli/CliOptions.h"
#include "app/cli/SystemIo.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    PrepareStandardStreams();

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (IsCliVersionRequest(arguments)) {
        WriteText(stdout, CliVersionText());
        return kExitSuccess;
    }

    SCliIo io;
    io.outIsTerminal = IsTerminalOutput(stdout);
    io.inIsTerminal = IsTerminalInput(stdin);
    io.colour = StatusColourWanted(io.outIsTerminal);
    return RunCli(arguments, io);
}
