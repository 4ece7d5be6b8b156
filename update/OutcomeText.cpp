#include "update/OutcomeText.h"

QString OutcomeText(ECommandOutcome outcome)
{
    switch (outcome) {
    case ECommandOutcome::VersionRead:
        return QStringLiteral("version read");
    case ECommandOutcome::Updated:
        return QStringLiteral("updated");
    case ECommandOutcome::Declined:
        return QStringLiteral("declined");
    case ECommandOutcome::Failed:
        return QStringLiteral("failed");
    case ECommandOutcome::Stopped:
        return QStringLiteral("stopped, logger unchanged");
    case ECommandOutcome::StoppedInBootloader:
        return QStringLiteral("stopped in the bootloader, partial image");
    case ECommandOutcome::None:
        break;
    }
    return QStringLiteral("not run");
}

QString FirmwareText(float version)
{
    return version > 0.0f ? QString::asprintf("%.2f", double(version)) : QString();
}
