#pragma once
#include "platform/ComPortNames.h"

#include <QString>
#include <QList>
#include <QStringList>

#include <optional>

enum class ECliCommand { None, Ports, Detect, Download, Versions, History };

// How the version dialogue's Yes/No questions are answered.
enum class EAnswerPolicy { Ask, Yes, No };

inline constexpr int kLowestPortNumber = kLowestComNumber;
inline constexpr int kHighestPortNumber = kHighestComNumber;

// Exit codes of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// Download was answered No (a question, --no, or no terminal to ask): the logger was left as it
// was, which is neither a success nor a failure.
inline constexpr int kExitDeclined = 3;

struct SCliOptions {
    ECliCommand command = ECliCommand::None;
    bool help = false;
    std::optional<bool> useUsb; // unset: the mode comes from the settings
    int rs232Port = 0;          // with useUsb false: the COM number given
    int port = 0;               // --port: the logger's COM number in either mode, or the port
                                // history shows; 0: not given
    EAnswerPolicy answers = EAnswerPolicy::Ask;
    QString traceFile;          // empty: no trace
    bool json = false;          // JSON Lines instead of text
    bool verify = false;        // download: check the logger's firmware after the transfer
    // --all: every logger found, each on an engine of its own.
    bool all = false;
    QList<int> fleetRs232Ports; // --rs232 N with --all, in the order given
    QList<int> fleetUsbPorts;   // --usb-port COM<n>: the USB ports to take; empty: all of them
    // history: every column instead of those that fit 80 columns, and the records shown.
    bool wide = false;
    QString historyModel;       // --model NAME; empty: every model
};

struct SCliParseResult {
    bool ok = false;
    SCliOptions options;
    QString error; // one line, for standard error
};

// The COM number of "COM7", "com7" or "7", or 0 when it is none in the COM range.
int ComNumberArgument(const QString& text);

// Reads the arguments that follow the program name.
SCliParseResult ParseCliArguments(const QStringList& arguments);

// The help of one command, or of the program for ECliCommand::None.
QString CliHelpText(ECliCommand command);

// True when the first argument is --version; the program then prints CliVersionText() and
// ends with kExitSuccess, whatever follows, before a command is read.
bool IsCliVersionRequest(const QStringList& arguments);

// One line: the program's name and version.
QString CliVersionText();
