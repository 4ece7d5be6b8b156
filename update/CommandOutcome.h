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

// The outcome a command is run for: the version read by Detect, the image taken by Download.
constexpr bool Succeeded(ECommandOutcome outcome, bool download)
{
    return outcome == (download ? ECommandOutcome::Updated : ECommandOutcome::VersionRead);
}
