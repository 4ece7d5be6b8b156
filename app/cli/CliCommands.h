#pragma once
#include <QString>
#include <QStringList>

#include <cstdio>

// The terminal the program talks to.
struct SCliIo {
    FILE* out = stdout;
    FILE* err = stderr;
    FILE* in = stdin;
    bool outIsTerminal = false;
    bool inIsTerminal = false;
    bool colour = false; // status texts in the colour of their kind (see StatusColourWanted)
};

// Whether a terminal shows status texts in colour: only on a terminal, not a dumb one, and not
// when NO_COLOR holds any text (an empty one does not count, as the convention has it).
bool StatusColourWanted(bool outIsTerminal);

// Runs the command named by `arguments` (those after the program name) and returns the exit
// code. A QCoreApplication must exist.
int RunCli(const QStringList& arguments, const SCliIo& io);
