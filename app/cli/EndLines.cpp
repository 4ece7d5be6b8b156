/*
 * Turns an engine snapshot into the closing sentences and the exit code of one logger's command.
 * ClosingLines picks the text that applies. A stop comes first, and Detect otherwise ends with
 * nothing. After that, a failed Download gets LeftInLine, a No gets DeclinedText, and any other
 * Download gets VerificationLine. StoppedText reuses LeftInLine for the states it cannot put in
 * one sentence. ExitCodeForOutcome builds on CommandSucceeded, which also needs the check after
 * the transfer to be unasked or verified.
 */
#include "app/cli/EndLines.h"

#include "app/cli/CliOptions.h"
#include "update/OutcomeText.h"

QString StoppedText(const SEngineSnapshot& engine)
{
    switch (engine.leftIn) {
    case ELeftIn::NewFirmware:
        return QStringLiteral("Stopped after the update had completed; the port is closed.");
    case ELeftIn::Unchanged:
        return QStringLiteral("Stopped before anything was sent that changes the logger: the "
                              "logger is unchanged, and the port is closed.");
    // The first sentence ends in "\n" so the caller prints two lines, e.g. "after 4096 of 65536
    // bytes" and then the advice from LeftInLine.
    case ELeftIn::PartialImage:
        return QStringLiteral("Stopped between two frames after %1 of %2 bytes; the port is closed.\n")
                   .arg(engine.bytesSent)
                   .arg(engine.imageSize) +
               LeftInLine(engine);
    // Unknown leaves the switch, as any unlisted value would, and gets the bootloader sentence
    // below followed by the advice to power-cycle.
    case ELeftIn::Unknown:
        break;
    }
    return QStringLiteral("Stopped after the switch to the bootloader; the port is closed.\n") +
           LeftInLine(engine);
}

QString LeftInLine(const SEngineSnapshot& engine)
{
    switch (engine.leftIn) {
    case ELeftIn::Unchanged:
        return QStringLiteral("The logger is left unchanged: nothing was sent that changes it.");
    case ELeftIn::NewFirmware:
        return QStringLiteral("The logger holds its new firmware.");
    case ELeftIn::PartialImage:
        return QStringLiteral("The logger is left in its bootloader with a partial image: run "
                              "download again to complete the update.");
    case ELeftIn::Unknown:
        break;
    }
    return QStringLiteral("The logger gave no answer after the switch to its bootloader, so the "
                          "state it is left in is not known: power-cycle it, then run download "
                          "again.");
}

QString VerificationLine(const SEngineSnapshot& engine)
{
    const QString model = engine.modelName;
    const QString found = FirmwareText(engine.verifiedVersion);
    const QString carried = FirmwareText(engine.imageVersion);
    switch (engine.verification) {
    // NotAsked breaks out to the empty string at the end, so a command run without a check gets no
    // verification line.
    case EVerification::NotAsked:
        break;
    case EVerification::Verified:
        return QStringLiteral("Verified: %1 runs %2.").arg(model, found);
    case EVerification::NoAnswer:
        return QStringLiteral("Not verified: the %1 gave no answer after the update. Power-cycle "
                              "it, then run detect to see which firmware it runs.")
            .arg(model);
    case EVerification::InBootloader:
        return QStringLiteral("Not verified: the %1 answers from its bootloader, so the new "
                              "firmware did not start. Run download again.")
            .arg(model);
    case EVerification::OldVersion:
        // OldVersion means the logger still reports what it ran before, so it advises another
        // download. OtherVersion below only reports both versions.
        return QStringLiteral("Not verified: the %1 still runs %2, not %3. Run download again.")
            .arg(model, found, carried);
    case EVerification::OtherVersion:
        return QStringLiteral("Not verified: the %1 runs %2, not %3.").arg(model, found, carried);
    case EVerification::OtherLogger:
        return QStringLiteral("Not verified: the logger on the port no longer answers as a %1.")
            .arg(model);
    case EVerification::Stopped:
        return QStringLiteral("Not verified: stopped before the check was done.");
    }
    return QString();
}

QString UnitLines(const SEngineSnapshot& engine)
{
    // Returns an empty string, not an empty pair of lines, so the caller prints nothing for a
    // logger that sent no identity.
    if (engine.identity.isEmpty())
        return QString();
    const QString bootloader = FirmwareText(engine.bootloaderVersion);
    // An empty FirmwareText result for the bootloader is shown as "not read" rather than leaving a
    // blank after the label.
    return QStringLiteral("Identity: \"%1\"\nBootloader: %2")
        .arg(engine.identity, bootloader.isEmpty() ? QStringLiteral("not read") : bootloader);
}

QString DeclinedText(const SEngineSnapshot& engine)
{
    const QString version = FirmwareText(engine.loggerVersion);
    return version.isEmpty() ? QStringLiteral("Not updated: the logger is unchanged.")
                             : QStringLiteral("Not updated: the logger keeps %1.").arg(version);
}

QString ClosingLines(const SEngineSnapshot& engine, bool download, bool stopped)
{
    // The stop test comes before the download test, so Detect also gets its stop text. The
    // caller's `stopped` flag wins even when the outcome itself is not a stop.
    if (stopped || IsStop(engine.outcome))
        return StoppedText(engine);
    if (!download)
        return QString();
    if (IsFailure(engine.outcome))
        return LeftInLine(engine);
    if (engine.outcome == ECommandOutcome::Declined)
        return DeclinedText(engine);
    return VerificationLine(engine);
}

bool CommandSucceeded(const SEngineSnapshot& engine, bool download)
{
    // A Download whose outcome succeeded but whose check found OldVersion, OtherVersion or any
    // other non-Verified result is not a success.
    const bool checked = engine.verification == EVerification::NotAsked ||
                         engine.verification == EVerification::Verified;
    return Succeeded(engine.outcome, download) && checked;
}

int ExitCodeForOutcome(const SEngineSnapshot& engine, bool download)
{
    if (CommandSucceeded(engine, download))
        return kExitSuccess;
    // Only a Declined outcome gives kExitDeclined (3). Every other unsuccessful end, including a
    // successful outcome with a failed check, gives kExitFailure (1).
    return engine.outcome == ECommandOutcome::Declined ? kExitDeclined : kExitFailure;
}
