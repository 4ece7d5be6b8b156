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
};

// Runs the command named by `arguments` (those after the program name) and returns the exit
// code. A QCoreApplication must exist.
int RunCli(const QStringList& arguments, const SCliIo& io);
