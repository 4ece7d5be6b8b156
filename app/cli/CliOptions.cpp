/*
 * Turns the arguments after the program name into SCliOptions and writes the help and version
 * texts. ParseCliArguments takes the first argument as --help or a word from kCommands. It then
 * reads the later arguments from left to right, takes each option only for the commands it belongs
 * to, and stops at the first refusal, which Failure words with a pointer to the right help. After
 * the loop the port options are checked together, because --all, --usb, --rs232, --usb-port,
 * --port and --trace are valid only in some combinations. Every port option reads its value
 * through ComNumberArgument, so all of them accept the same forms.
 */
#include "app/cli/CliOptions.h"

#include "update/UpdateEngine.h"

namespace {

// Turns the engine's millisecond waits into the seconds shown in the download help.
constexpr uint32_t kMsPerSecond = 1000;

// Pairs a command word with its command. The parser looks words up in kCommands and CommandName
// looks commands up there, so a command added to it is both recognised and named in messages.
struct SCommandName {
    const char* name;
    ECliCommand command;
};

constexpr SCommandName kCommands[] = {
    {"ports", ECliCommand::Ports},
    {"detect", ECliCommand::Detect},
    {"download", ECliCommand::Download},
    {"versions", ECliCommand::Versions},
    {"history", ECliCommand::History},
};

// Gives an empty text for None or for a command missing from kCommands.
QString CommandName(ECliCommand command)
{
    for (const SCommandName& entry : kCommands)
        if (entry.command == command)
            return QString::fromLatin1(entry.name);
    return {};
}

// Wraps a refusal in the program's prefix and a pointer to the help, the command's own help when
// the command is known. For detect with "--x" the error reads: tarnwick-cli: unknown option "--x"
// for detect (see tarnwick-cli detect --help). Only the error is set here.
SCliParseResult Failure(const QString& message, ECliCommand command = ECliCommand::None)
{
    SCliParseResult result;
    const QString helpCommand = command == ECliCommand::None
        ? QStringLiteral("tarnwick-cli --help")
        : QStringLiteral("tarnwick-cli %1 --help").arg(CommandName(command));
    result.error = QStringLiteral("tarnwick-cli: %1 (see %2)").arg(message, helpCommand);
    return result;
}

// Only detect and download reach a logger, so only they accept the mode, port, trace and --all
// options.
bool TakesPort(ECliCommand command)
{
    return command == ECliCommand::Detect || command == ECliCommand::Download;
}

// The value of "--name=value" or of the next argument; nullopt when there is none.
std::optional<QString> OptionValue(const QStringList& arguments, qsizetype& index,
                                   const QString& inlineValue, bool hasInlineValue)
{
    // An inline value is used even when it is empty: "--trace=" gives an empty text that the
    // caller refuses, and "--rs232=" ends as a bad port.
    if (hasInlineValue)
        return inlineValue;
    // Otherwise the next argument is the value, whatever it looks like, and index moves onto it so
    // the parser's loop does not read it again; "--trace --json" names a trace file called --json.
    if (index + 1 >= arguments.size())
        return std::nullopt;
    return arguments[++index];
}

// The one-line refusal of a port argument that names no COM port.
QString BadPortMessage(const QString& value)
{
    return QStringLiteral("bad COM port \"%1\" (COM%2 to COM%3, or the number alone)")
        .arg(value)
        .arg(kLowestPortNumber)
        .arg(kHighestPortNumber);
}

} // namespace

// Gives the port number a text names, or 0 for anything else, so 0 means refusal wherever a port
// is read. For example, "com7", "COM7" and "7" give 7 when 7 lies in the range, while "COM", "+7",
// " 7" and "COM 7" give 0.
int ComNumberArgument(const QString& text)
{
    // `ports` prints "COM201": the name it shows is taken back as it stands.
    const QString digits = text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? text.mid(3) : text;
    // toInt would also take a sign or white space; a port is plain digits.
    for (const QChar ch : digits)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return 0;
    // An overlong run of digits makes toInt fail, so it also gives 0 rather than a wrapped number.
    bool ok = false;
    const int port = digits.toInt(&ok);
    return ok && port >= kLowestPortNumber && port <= kHighestPortNumber ? port : 0;
}

// Returns ok with the options, or a result carrying only the first error found. An option's value
// comes after '=' or as the next argument, so "--port COM3" and "--port=COM3" are the same.
SCliParseResult ParseCliArguments(const QStringList& arguments)
{
    SCliOptions options;
    if (arguments.isEmpty())
        return Failure(QStringLiteral("a command is missing"));

    const QString& first = arguments.first();
    // Help given first needs no command: the command stays None, so the general help text is the
    // one shown.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        options.help = true;
        return {true, options, {}};
    }
    // Matches the whole word with case: "Detect" or "det" leaves the command None and is refused
    // as unknown.
    for (const SCommandName& entry : kCommands)
        if (first == QLatin1String(entry.name))
            options.command = entry.command;
    if (options.command == ECliCommand::None)
        return Failure(QStringLiteral("unknown command \"%1\"").arg(first));

    const ECliCommand command = options.command;
    // usbGiven and answerGiven catch a repeated flag. rs232Ports gathers every --rs232, so that
    // the checks after the loop can allow a list with --all and a single port without it.
    bool usbGiven = false;
    bool answerGiven = false;
    QList<int> rs232Ports;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // Only an argument starting with "--" is split, at its first '=': "--port=COM5" gives the
        // name --port and the value COM5, and "--model=a=b" gives the value a=b. "-h=x" is not
        // split and ends as an unknown option.
        const bool hasInlineValue = argument.startsWith(QLatin1String("--")) && equals > 0;
        const QString name = hasInlineValue ? argument.left(equals) : argument;
        const QString inlineValue = hasInlineValue ? argument.mid(equals + 1) : QString();

        // Help given later is only noted: the remaining arguments are still checked, so "detect
        // --help --bogus" is refused rather than answered with help.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            options.help = true;
        } else if (name == QLatin1String("--json")) {
            if (hasInlineValue)
                return Failure(QStringLiteral("--json takes no value"), command);
            options.json = true;
        } else if (TakesPort(command) && name == QLatin1String("--all")) {
            if (hasInlineValue)
                return Failure(QStringLiteral("--all takes no value"), command);
            options.all = true;
        } else if (TakesPort(command) && name == QLatin1String("--usb")) {
            if (hasInlineValue)
                return Failure(QStringLiteral("--usb takes no value"), command);
            if (usbGiven)
                return Failure(QStringLiteral("give --usb or --rs232 once"), command);
            usbGiven = true;
        } else if (TakesPort(command) && name == QLatin1String("--rs232")) {
            // --rs232 may repeat here, and whether more than one is allowed is settled after the
            // loop; the same number given twice is refused at once.
            const auto value = OptionValue(arguments, index, inlineValue, hasInlineValue);
            if (!value)
                return Failure(QStringLiteral("--rs232 needs a COM port"), command);
            const int port = ComNumberArgument(*value);
            if (port == 0)
                return Failure(BadPortMessage(*value), command);
            if (rs232Ports.contains(port))
                return Failure(QStringLiteral("COM%1 is given twice").arg(port), command);
            rs232Ports.append(port);
        } else if (TakesPort(command) && name == QLatin1String("--usb-port")) {
            const auto value = OptionValue(arguments, index, inlineValue, hasInlineValue);
            if (!value)
                return Failure(QStringLiteral("--usb-port needs a COM port"), command);
            const int port = ComNumberArgument(*value);
            if (port == 0)
                return Failure(BadPortMessage(*value), command);
            if (options.fleetUsbPorts.contains(port))
                return Failure(QStringLiteral("COM%1 is given twice").arg(port), command);
            options.fleetUsbPorts.append(port);
        } else if ((TakesPort(command) || command == ECliCommand::History) &&
                   name == QLatin1String("--port")) {
            const auto value = OptionValue(arguments, index, inlineValue, hasInlineValue);
            if (!value)
                return Failure(QStringLiteral("--port needs a COM port"), command);
            if (options.port != 0)
                return Failure(QStringLiteral("give --port once"), command);
            options.port = ComNumberArgument(*value);
            if (options.port == 0)
                return Failure(BadPortMessage(*value), command);
        } else if (command == ECliCommand::Download &&
                   (name == QLatin1String("--yes") || name == QLatin1String("--no"))) {
            // --yes and --no share one flag, so "--yes --no" and "--no --no" are both refused.
            if (answerGiven)
                return Failure(QStringLiteral("give --yes or --no once"), command);
            if (hasInlineValue)
                return Failure(QStringLiteral("%1 takes no value").arg(name), command);
            answerGiven = true;
            options.answers = name == QLatin1String("--yes") ? EAnswerPolicy::Yes : EAnswerPolicy::No;
        } else if (command == ECliCommand::Download && name == QLatin1String("--verify")) {
            if (hasInlineValue)
                return Failure(QStringLiteral("--verify takes no value"), command);
            options.verify = true;
        } else if (TakesPort(command) && name == QLatin1String("--trace")) {
            const auto value = OptionValue(arguments, index, inlineValue, hasInlineValue);
            // An empty name, as in "--trace=", is refused here. A repeated --trace keeps the last
            // name, and --model does the same.
            if (!value || value->isEmpty())
                return Failure(QStringLiteral("--trace needs a file name"), command);
            options.traceFile = *value;
        } else if (command == ECliCommand::History && name == QLatin1String("--wide")) {
            if (hasInlineValue)
                return Failure(QStringLiteral("--wide takes no value"), command);
            options.wide = true;
        } else if (command == ECliCommand::History && name == QLatin1String("--model")) {
            const auto value = OptionValue(arguments, index, inlineValue, hasInlineValue);
            if (!value || value->isEmpty())
                return Failure(QStringLiteral("--model needs a model name"), command);
            options.historyModel = *value;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            return Failure(QStringLiteral("unknown option \"%1\" for %2").arg(name, CommandName(command)),
                           command);
        } else {
            return Failure(QStringLiteral("unexpected argument \"%1\"").arg(argument), command);
        }
    }

    // With --all the ports are lists: the --rs232 numbers become fleetRs232Ports, and --usb-port
    // picks among the USB ports. --usb, --trace and --port each name one logger, so they are
    // refused here, and useUsb and rs232Port are left unset.
    if (options.all) {
        // Every logger is found by itself: USB ports by their names, RS232 ports as listed.
        if (usbGiven)
            return Failure(QStringLiteral("--all finds the USB loggers itself; --usb-port COM<n> "
                                          "chooses among them"), command);
        if (!options.traceFile.isEmpty())
            return Failure(QStringLiteral("--trace takes one logger, not --all"), command);
        if (options.port != 0)
            return Failure(QStringLiteral("--port takes one logger; with --all, --usb-port COM<n> "
                                          "or --rs232 N chooses"), command);
        options.fleetRs232Ports = rs232Ports;
    } else {
        if (!options.fleetUsbPorts.isEmpty())
            return Failure(QStringLiteral("--usb-port goes with --all"), command);
        if (rs232Ports.size() > 1)
            return Failure(QStringLiteral("--rs232 is repeated only with --all"), command);
        if (usbGiven && !rs232Ports.isEmpty())
            return Failure(QStringLiteral("give --usb or --rs232 once"), command);
        if (!rs232Ports.isEmpty() && options.port != 0 && options.port != rs232Ports.first())
            return Failure(QStringLiteral("--rs232 and --port name different ports"), command);
        // When neither --usb nor --rs232 is given, useUsb and rs232Port keep the values
        // SCliOptions starts with.
        if (usbGiven)
            options.useUsb = true;
        if (!rs232Ports.isEmpty()) {
            options.useUsb = false;
            options.rs232Port = rs232Ports.first();
        }
    }
    return {true, options, {}};
}

// Detect and download add the shared port options; ports, versions and history have texts of their
// own, and None gets the general text.
QString CliHelpText(ECliCommand command)
{
    // The port range fills %1 and %2 at once, so the block holds no placeholder when it is joined
    // to a command's text.
    const QString portOptions = QStringLiteral(
        "  --usb         find the logger on its USB serial port\n"
        "  --rs232 N     use the RS232 cable on COM port N (%1 to %2; COMN also)\n"
        "  --port COMn   the logger is on this port (either mode); in USB mode its name\n"
        "                must name a logger. Without it USB mode takes the one logger port\n"
        "                found, and lists them and refuses (exit 2) when there are several.\n"
        "                Without either, the mode and port come from Tarnwick's settings,\n"
        "                which this command reads and never changes.\n"
        "  --trace FILE  write every byte sent and received to FILE, one line per read or\n"
        "                write: milliseconds since start, '>' sent or '<' received, the\n"
        "                bytes in hex and beside them as text between bars (\\r, \\n, '.'\n"
        "                for any other byte that is no printable ASCII); '=' lines note\n"
        "                the port's opening, with the device it opened, and its closing\n"
        "  --all         every logger at once, each on an engine of its own: every USB port\n"
        "                whose name names a logger, and each port given with --rs232 N\n"
        "                (repeatable); a summary table and a count of each kind of end\n"
        "                follow; exit code 1 when any failed\n"
        "  --usb-port COM<n>  with --all, take this USB port (repeatable) instead of all\n"
        "  --json        JSON Lines instead of text: one object per status, question,\n"
        "                progress step and result\n")
        .arg(kLowestPortNumber)
        .arg(kHighestPortNumber);
    switch (command) {
    case ECliCommand::Ports:
        return QStringLiteral(
            "Usage: tarnwick-cli ports [--json]\n"
            "Lists the serial ports in COM order, one per line, tab-separated: the COM name,\n"
            "the device path, the friendly name, and \"usb\" for a USB device or \"-\".\n");
    case ECliCommand::Detect:
        return QStringLiteral(
                   "Usage: tarnwick-cli detect [--usb | --rs232 N] [--port COMn] [--trace FILE] [--json]\n"
                   "       tarnwick-cli detect --all [--usb-port COM<n>]... [--rs232 N]... [--json]\n"
                   "Identifies the logger and reads its firmware version, printing each status\n"
                   "on the way. Exit code 0 once the version was read, 1 otherwise.\n") +
               portOptions;
    case ECliCommand::Download:
        // The two waits fill %1 and %2 of this first part before portOptions and the exit code
        // text are added, so the .arg calls never reach those parts.
        return QStringLiteral(
                   "Usage: tarnwick-cli download [--usb | --rs232 N] [--port COMn] [--yes | --no]\n"
                   "                             [--verify] [--trace FILE] [--json]\n"
                   "                             [--trace FILE] [--json]\n"
                   "       tarnwick-cli download --all [--usb-port COM<n>]... [--rs232 N]...\n"
                   "                             [--yes | --no] [--verify] [--json]\n"
                   "Puts the carried firmware onto the logger. Before a reload of the same\n"
                   "version or a downgrade the question is asked on the terminal.\n"
                   "  --yes         answer Yes to every question\n"
                   "  --no          answer No to every question (also the answer when standard\n"
                   "                input is not a terminal)\n"
                   "  --verify      after the whole image, wait for the logger to start its new\n"
                   "                firmware (%1 s, and up to %2 s more for its port to return),\n"
                   "                ask it again which model and version it is, and print\n"
                   "                \"Verified: <model> runs <version>.\" or what was found\n")
                   .arg(kNewFirmwareStartWaitMs / kMsPerSecond)
                   .arg(kPortReturnLimitMs / kMsPerSecond) +
               portOptions +
               QStringLiteral(
                   "Exit code 0 when the logger was updated (and, with --verify, found running\n"
                   "the new firmware), 3 when the download was answered No (the logger keeps its\n"
                   "firmware), 1 otherwise; after a failure the last line says what the logger is\n"
                   "left in and what to do next. Ctrl-C, SIGTERM or SIGHUP\n"
                   "stop at the next safe point (before the bootloader switch the logger is left\n"
                   "as it was; after it the transfer stops between two frames), release the port\n"
                   "and exit 128 + the signal: 130, 143 or 129.\n");
    case ECliCommand::Versions:
        return QStringLiteral(
            "Usage: tarnwick-cli versions [--json]\n"
            "Checks online for newer versions (at most 7 seconds), then lists the firmware\n"
            "versions carried in Tarnwick, one per line. A version followed by the newer\n"
            "one online in brackets is marked with '*'; the notices follow the list. The\n"
            "last line names how the check ended (ok, unreachable, not a version file or\n"
            "too large) and why; with --json it is the \"check\" event.\n");
    case ECliCommand::History:
        return QStringLiteral(
            "Usage: tarnwick-cli history [--wide] [--port COM<n>] [--model NAME] [--json]\n"
            "Prints the service record, one download a row: time (UTC), port, model,\n"
            "firmware before and after, and the result, in 80 columns; a longer value is cut\n"
            "short with '\u2026'.\n"
            "  --wide          every column: also front end, device, verified, what the\n"
            "                  logger was left in, bytes, frames and seconds\n"
            "  --port COM<n>   only the downloads on this port (also --port n)\n"
            "  --model NAME    only the downloads to this model (any letter case)\n"
            "  --json          each record as one line of JSON instead\n"
            "Lines of the record that hold no record are skipped and counted on standard\n"
            "error.\n");
    case ECliCommand::None:
        break;
    }
    return QStringLiteral(
        "Usage: tarnwick-cli COMMAND [OPTIONS]\n"
        "       tarnwick-cli --help | --version\n"
        "Tarnwick's data logger firmware updater on a terminal.\n"
        "Commands:\n"
        "  ports      list the serial ports\n"
        "  detect     identify the logger and read its firmware version\n"
        "  download   put the carried firmware onto the logger\n"
        "  versions   list the carried firmware versions, with the online check\n"
        "  history    print the service record of the downloads\n"
        "Run \"tarnwick-cli COMMAND --help\" for the options of a command.\n"
        "Exit codes: 0 success, 1 failure, 2 wrong usage, 3 download answered No,\n"
        "128 + signal after a stop (130 SIGINT, 143 SIGTERM, 129 SIGHUP).\n");
}

// ParseCliArguments knows no --version and would refuse it as an unknown command, so this is
// checked first, and only for the first argument; "detect --version" is still refused as an
// unknown option.
bool IsCliVersionRequest(const QStringList& arguments)
{
    return !arguments.isEmpty() && arguments.first() == QLatin1String("--version");
}

// TARNWICK_VERSION must expand to a string literal, since it is joined to the text around it at
// compile time.
QString CliVersionText()
{
    return QStringLiteral("tarnwick-cli " TARNWICK_VERSION "\n");
}
