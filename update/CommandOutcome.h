#pragma once

// How the last command ended, as a value: front ends choose exit codes and their own words from
// it, never from the status texts.
enum class ECommandOutcome {
    None,                // no command has ended yet, or one is still running
    VersionRead,         // Detect read and compared the firmware version
    Updated,             // the whole image was accepted
    Declined,            // the user answered No
    NoLogger,            // no USB logger found, or the system refused the port for another reason
    NoPort,              // no such port, or the name leads to no serial device
    PortBusy,            // another program holds the port
    NoAccess,            // the port's permissions keep this user out
    NotResponding,       // the logger or its bootloader gave no usable answer in time
    UnknownModel,        // the logger answered, but as no model the updater knows
    NoFirmware,          // Detect found only the bootloader: there is no version to compare
    Rejected,            // the logger refused the firmware data
    NoBootloader,        // the logger has no bootloader to take the firmware
    WrongTarget,         // the RS232 logger is not the one model RS232 can update
    ImageError,          // the carried firmware image could not be loaded or sent
    Stopped,             // a stop request ended it before the logger was changed
    StoppedInBootloader, // a stop request ended it after the switch: a partial image at most
};

// The command could not do its work: neither a result, a No of the user's, nor a stop. A logger
// without firmware counts here too, as Detect read no version from it.
constexpr bool IsFailure(ECommandOutcome outcome)
{
    switch (outcome) {
    case ECommandOutcome::NoLogger:
    case ECommandOutcome::NoPort:
    case ECommandOutcome::PortBusy:
    case ECommandOutcome::NoAccess:
    case ECommandOutcome::NotResponding:
    case ECommandOutcome::UnknownModel:
    case ECommandOutcome::NoFirmware:
    case ECommandOutcome::Rejected:
    case ECommandOutcome::NoBootloader:
    case ECommandOutcome::WrongTarget:
    case ECommandOutcome::ImageError:
        return true;
    case ECommandOutcome::None:
    case ECommandOutcome::VersionRead:
    case ECommandOutcome::Updated:
    case ECommandOutcome::Declined:
    case ECommandOutcome::Stopped:
    case ECommandOutcome::StoppedInBootloader:
        break;
    }
    return false;
}

// A stop request ended the command, before or after the switch.
constexpr bool IsStop(ECommandOutcome outcome)
{
    return outcome == ECommandOutcome::Stopped || outcome == ECommandOutcome::StoppedInBootloader;
}

// The outcome a command is run for: the version read by Detect, the image taken by Download.
constexpr bool Succeeded(ECommandOutcome outcome, bool download)
{
    return outcome == (download ? ECommandOutcome::Updated : ECommandOutcome::VersionRead);
}

// The outcome of a command that the program abandons where it stands, as it does when a second
// stop request ends it at once: the outcome it has reached, else a stop, in the bootloader once
// the switch was sent.
constexpr ECommandOutcome OutcomeWhenAbandoned(ECommandOutcome reached, bool loggerChanged)
{
    if (reached != ECommandOutcome::None)
        return reached;
    return loggerChanged ? ECommandOutcome::StoppedInBootloader : ECommandOutcome::Stopped;
}

// What a command left the logger in, as far as the updater can tell; each end of a command
// says it, so that the front ends can say what to do next.
enum class ELeftIn {
    Unchanged,    // nothing that changes the logger was sent
    NewFirmware,  // the logger accepted the whole image
    PartialImage, // the logger's bootloader holds part of an image (or none) and takes a new one
    Unknown,      // the logger stopped answering after the switch to its bootloader
};

// What the check after a complete transfer found when it asked the logger again.
enum class EVerification {
    NotAsked,     // no check was asked for, or the transfer did not complete
    Verified,     // the logger's application answers with the carried version
    NoAnswer,     // no port, no identity or no version came back within the wait
    InBootloader, // the bootloader still answers: the new firmware did not start
    OldVersion,   // the application answers with the version it had before
    OtherVersion, // the application answers with a version that is neither
    OtherLogger,  // a logger of another model answers on the port
    Stopped,      // a stop request ended the check
};
