#include "update/OutcomeText.h"

QString OutcomeText(ECommandOutcome outcome)
{
    if (IsFailure(outcome))
        return QStringLiteral("failed");
    switch (outcome) {
    case ECommandOutcome::VersionRead:
        return QStringLiteral("version read");
    case ECommandOutcome::Updated:
        return QStringLiteral("updated");
    case ECommandOutcome::Declined:
        return QStringLiteral("declined");
    case ECommandOutcome::Stopped:
        return QStringLiteral("stopped, logger unchanged");
    case ECommandOutcome::StoppedInBootloader:
        return QStringLiteral("stopped in the bootloader, partial image");
    default:
        break;
    }
    return QStringLiteral("not run");
}

QString FailureText(ECommandOutcome outcome)
{
    switch (outcome) {
    case ECommandOutcome::NoLogger:
        return QStringLiteral("no logger");
    case ECommandOutcome::NotResponding:
        return QStringLiteral("not responding");
    case ECommandOutcome::UnknownModel:
        return QStringLiteral("unknown model");
    case ECommandOutcome::NoFirmware:
        return QStringLiteral("no firmware");
    case ECommandOutcome::Rejected:
        return QStringLiteral("rejected");
    case ECommandOutcome::NoBootloader:
        return QStringLiteral("no bootloader");
    case ECommandOutcome::WrongTarget:
        return QStringLiteral("wrong target");
    case ECommandOutcome::ImageError:
        return QStringLiteral("image error");
    default:
        break;
    }
    return QString();
}

QString LeftInText(ELeftIn leftIn)
{
    switch (leftIn) {
    case ELeftIn::Unchanged:
        return QStringLiteral("unchanged");
    case ELeftIn::NewFirmware:
        return QStringLiteral("new firmware");
    case ELeftIn::PartialImage:
        return QStringLiteral("bootloader, partial image");
    case ELeftIn::Unknown:
        break;
    }
    return QStringLiteral("not known");
}

QString VerificationText(EVerification verification)
{
    switch (verification) {
    case EVerification::NotAsked:
        break;
    case EVerification::Verified:
        return QStringLiteral("verified");
    case EVerification::NoAnswer:
        return QStringLiteral("no answer");
    case EVerification::InBootloader:
        return QStringLiteral("bootloader");
    case EVerification::OldVersion:
        return QStringLiteral("old version");
    case EVerification::OtherVersion:
        return QStringLiteral("other version");
    case EVerification::OtherLogger:
        return QStringLiteral("other logger");
    case EVerification::Stopped:
        return QStringLiteral("stopped");
    }
    return QString();
}

QString FirmwareText(float version)
{
    return version > 0.0f ? QString::asprintf("%.2f", double(version)) : QString();
}
