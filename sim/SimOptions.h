#pragma once
#include "sim/SimLogger.h"

#include <QString>
#include <QStringList>

// Everything the simulator program is told on its command line.
struct SSimOptions {
    SSimConfig config;        // without the image, which the program loads for the model
    QString modelName;        // display name of the catalogue
    int comNumber = 200;
    QString reportPath;       // empty: no report file
    bool quiet = false;
    QString dosdevicesDirectory; // empty: no Wine COM port
};

// Outcome of reading the command line: the options, or the text to print and the exit code
// (help and version: 0, on standard output; a bad option: 2, on standard error).
struct SSimParseResult {
    bool ok = false;
    SSimOptions options;
    QString message;
    int exitCode = 0;
};

// Reads the arguments (the program name first, as in argv). The model's default application
// version lies below the carried one, so that the updater finds it outdated.
SSimParseResult ParseSimArguments(const QStringList& arguments);
