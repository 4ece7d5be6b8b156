/*
 * Turns the simulator's command line into an SSimOptions, or into the text and exit code to print
 * instead. QCommandLineParser handles the syntax, and each value is then checked by hand; the
 * first bad one ends parsing with exit code 2 through Failure. The model name is resolved first,
 * because its carried version sets both the new firmware version and the default application
 * version. Faults are appended to config.faults in a fixed order: the unplug and silence counts,
 * then every --fault in the order given, then reject-first, garble, noise and long-line. This
 * order matters because the earlier of two faults aimed at one frame acts first.
 */
#include "sim/SimOptions.h"

#include "catalogue/ModelTable.h"
#include "platform/ComPortNames.h"

#include <QCommandLineParser>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// This is used as the --port default text, so CountValue checks it like a typed number, and it
// must lie within kLowestComNumber and kHighestComNumber.
constexpr int kDefaultComNumber = 200;
// The default application version: this far below the carried one.
constexpr float kDefaultVersionGap = 0.10f;
// These bound every application version, given or derived; the lower one also floors the default
// when the carried version is below the gap.
constexpr float kLowestVersion = 0.01f;
constexpr float kHighestVersion = 99.99f;

// Every bad-option result shares exit code 2 and leaves ok false.
SSimParseResult Failure(const QString& message)
{
    SSimParseResult result;
    result.message = message;
    result.exitCode = 2;
    return result;
}

// A whole number from `low` up, or nullopt.
std::optional<int> CountValue(const QString& text, int low, int high)
{
    // toInt fails on anything but an integer, including empty text, so a non-numeric value and one
    // outside low..high both give nullopt.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

SSimParseResult ParseSimArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays one data logger on a pseudo-terminal registered as a COM port, so that the "
        "updater detects and updates it as a real one. Prints \"COM<n> <device>\" when ready "
        "and runs until interrupted."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version."));
    const QCommandLineOption model(QStringLiteral("model"),
        QStringLiteral("Logger model by display name, e.g. VK3400 or \"GRDX G\" (default "
                       "VK3400). The VK3100 is the RS232 unit \"VW VK3100\"."),
        QStringLiteral("name"), QStringLiteral("VK3400"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
        QStringLiteral("Application version it reports (default 0.10 below the carried one)."),
        QStringLiteral("x.xx"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("COM number to register (default 200)."), QStringLiteral("n"),
        QString::number(kDefaultComNumber));
    const QCommandLineOption bootloader(QStringLiteral("bootloader"),
        QStringLiteral("Start in the bootloader, with no application."));
    const QCommandLineOption noBootloader(QStringLiteral("no-bootloader"),
        QStringLiteral("Have no bootloader: answer BOOT with \"NO BOOTLOADER\"."));
    const QCommandLineOption rejectFirst(QStringLiteral("reject-first"),
        QStringLiteral("Reject the first n frames (--fault reject@first-frame*n)."),
        QStringLiteral("n"));
    const QCommandLineOption silentAfter(QStringLiteral("silent-after"),
        QStringLiteral("Answer nothing more after n accepted frames "
                       "(--fault silence@after-n-frames)."), QStringLiteral("n"));
    const QCommandLineOption unplugAfter(QStringLiteral("unplug-after"),
        QStringLiteral("Pull the cable after n accepted frames: close the line and remove "
                       "the port entry (--fault unplug@after-n-frames)."), QStringLiteral("n"));
    const QCommandLineOption pace(QStringLiteral("pace"),
        QStringLiteral("Receive and answer no faster than this line rate allows (10 bits "
                       "per byte)."), QStringLiteral("baud"));
    const QCommandLineOption garble(QStringLiteral("garble-stage"),
        QStringLiteral("Corrupt one answer on the line: identity, boot, version, ready "
                       "or ack (--fault garble@identity, @switch, @version, @ready, "
                       "@every-frame)."), QStringLiteral("stage"));
    const QCommandLineOption noise(QStringLiteral("noise"),
        QStringLiteral("Send a few stray bytes after every answer (--fault noise@any)."));
    const QCommandLineOption longLine(QStringLiteral("long-line"),
        QStringLiteral("Pad every text answer to 300 characters (--fault long-line@any)."));
    const QCommandLineOption stageFault(QStringLiteral("fault"),
        QStringLiteral("One fault at one stage of an update, as <fault>@<stage>; may be given "
                       "more than once. Faults: silence, garble, noise, reject, long-line, "
                       "unplug. Stages: wakeup, identity, version, switch, ready, first-frame, "
                       "middle-frame, last-frame, extra-frame, restart (the start of the new "
                       "firmware after the whole image); also any (every stage), every-frame "
                       "and after-<n>-frames. A frame's rejection may be counted: "
                       "reject@first-frame*3. silence@restart is a logger that does not come "
                       "back after the image, reject@restart one that comes back with its old "
                       "firmware (or its bootloader, with --bootloader)."),
        QStringLiteral("fault@stage"));
    const QCommandLineOption report(QStringLiteral("report"),
        QStringLiteral("Write a summary (key=value lines) to this file when the image is "
                       "complete, when the cable is pulled and on exit."), QStringLiteral("file"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
        QStringLiteral("Log nothing to stderr."));
    const QCommandLineOption dosdevices(QStringLiteral("dosdevices"),
        QStringLiteral("Also register the port as com<n> in this folder, the dosdevices folder "
                       "of a Wine prefix, so that Windows programs under Wine open it as COM<n>."),
        QStringLiteral("folder"));
    parser.addOptions({help, version, model, firmware, port, bootloader, noBootloader, rejectFirst,
                       silentAfter, unplugAfter, pace, garble, noise, longLine, stageFault, report,
                       quiet, dosdevices});

    // Syntax errors, such as an unknown option or a missing value, stop here with the parser's own
    // text.
    if (!parser.parse(arguments))
        return Failure(parser.errorText());
    // Help and version win over every other option and return before any value is checked, with ok
    // false and exit code 0.
    if (parser.isSet(help) || parser.isSet(version)) {
        SSimParseResult result;
        result.message = parser.isSet(help) ? parser.helpText()
                                            : QStringLiteral("tarnwick-loggersim " TARNWICK_VERSION);
        return result;
    }
    // No option takes positional values, so the first stray one is named in the failure.
    if (!parser.positionalArguments().isEmpty())
        return Failure(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));

    SSimOptions options;
    SSimConfig& config = options.config;
    // An unrecognised name gives code 0; the failure below follows only from the table having no
    // row for that code.
    config.modelCode = SimModelCodeByName(parser.value(model));
    const SLoggerModel* entry = FindLoggerModel(config.modelCode);
    if (entry == nullptr)
        return Failure(QStringLiteral("Unknown model: %1").arg(parser.value(model)));
    options.modelName = QString::fromLatin1(entry->displayName);
    // The carried version becomes the version after the update. The default application version
    // sits 0.10 below it: 4.03 gives about 3.93, while a carried 0.05 would give -0.05, which is
    // raised to 0.01.
    config.newFirmwareVersion = entry->carriedVersion;
    config.firmwareVersion = std::max(kLowestVersion, entry->carriedVersion - kDefaultVersionGap);

    if (parser.isSet(firmware)) {
        bool ok = false;
        // toFloat accepts any float text, so the range check keeps versions between 0.01 and
        // 99.99. A given version replaces the derived default whether or not it lies below the
        // carried one.
        const float version = parser.value(firmware).toFloat(&ok);
        if (!ok || version < kLowestVersion || version > kHighestVersion)
            return Failure(QStringLiteral("Bad firmware version: %1").arg(parser.value(firmware)));
        config.firmwareVersion = version;
    }
    // The option has a default value, so this check runs even without --port, testing 200 against
    // the platform's COM range.
    const auto comNumber = CountValue(parser.value(port), kLowestComNumber, kHighestComNumber);
    if (!comNumber)
        return Failure(QStringLiteral("Bad COM number (%1 to %2): %3")
                           .arg(kLowestComNumber)
                           .arg(kHighestComNumber)
                           .arg(parser.value(port)));
    options.comNumber = *comNumber;

    // Both flags together would ask for a start in a bootloader that does not exist, so the pair
    // is refused before either is stored.
    if (parser.isSet(bootloader) && parser.isSet(noBootloader))
        return Failure(QStringLiteral("--bootloader and --no-bootloader exclude each other"));
    config.startInBootloader = parser.isSet(bootloader);
    config.hasBootloader = !parser.isSet(noBootloader);

    if (parser.isSet(pace)) {
        // The rate must be at least 1; an unbounded line (paceBaud 0) comes only from leaving
        // --pace out.
        const auto baud = CountValue(parser.value(pace), 1, std::numeric_limits<int>::max());
        if (!baud)
            return Failure(QStringLiteral("Bad value for --pace: %1").arg(parser.value(pace)));
        config.paceBaud = *baud;
    }

    // The older switches are spellings of faults; where two aim at one frame, the cable and
    // silence come first, then --fault, then the refusals, as the logger always took them.
    std::vector<SStageFault>& faults = config.faults;
    // Each after-n-frames switch is paired with the factory that builds its fault; the array order
    // puts unplug before silence in the fault list.
    const std::pair<const QCommandLineOption*, SStageFault (*)(int)> afterFrames[] = {
        {&unplugAfter, &UnplugAfterFrames},
        {&silentAfter, &SilentAfterFrames},
    };
    for (const auto& [option, fault] : afterFrames) {
        if (!parser.isSet(*option))
            continue;
        // Zero is allowed, meaning after no accepted frames.
        const auto frames = CountValue(parser.value(*option), 0, std::numeric_limits<int>::max());
        if (!frames)
            return Failure(QStringLiteral("Bad value for --%1: %2")
                               .arg(option->names().first(), parser.value(*option)));
        faults.push_back(fault(*frames));
    }
    // Every --fault value is read in command-line order; one unreadable entry fails the whole
    // parse.
    for (const QString& text : parser.values(stageFault)) {
        const auto fault = StageFaultByName(text);
        if (!fault)
            return Failure(QStringLiteral("Bad fault (<fault>@<stage>): %1").arg(text));
        faults.push_back(*fault);
    }
    // Zero passes the count check, but RejectFirstFrames makes no fault of it, so --reject-first 0
    // adds nothing.
    if (parser.isSet(rejectFirst)) {
        const auto frames = CountValue(parser.value(rejectFirst), 0, std::numeric_limits<int>::max());
        if (!frames)
            return Failure(QStringLiteral("Bad value for --reject-first: %1").arg(parser.value(rejectFirst)));
        if (const auto fault = RejectFirstFrames(*frames))
            faults.push_back(*fault);
    }
    if (parser.isSet(garble)) {
        // The name none yields an empty fault that parses but is not added; an unknown answer name
        // fails.
        const auto fault = GarbledAnswer(parser.value(garble));
        if (!fault)
            return Failure(QStringLiteral("Unknown stage: %1").arg(parser.value(garble)));
        if (fault->fault != ESimFault::None)
            faults.push_back(*fault);
    }
    // Both switches take no value, and each adds one fault that applies at every stage.
    if (parser.isSet(noise))
        faults.push_back(NoiseEverywhere());
    if (parser.isSet(longLine))
        faults.push_back(LongLinesEverywhere());
    // value() is empty when an option is unset, which these fields read as no report file and no
    // Wine port.
    options.reportPath = parser.value(report);
    options.quiet = parser.isSet(quiet);
    options.dosdevicesDirectory = parser.value(dosdevices);

    SSimParseResult result;
    result.ok = true;
    result.options = options;
    return result;
}
