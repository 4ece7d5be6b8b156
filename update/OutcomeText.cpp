/*
 * Turns a command's outcome, and the reasons kept in the engine snapshot, into the short words and
 * sentences that summaries and the service record show. The outcome, failure, left-in and
 * verification texts are direct mappings from their enums. OpenRefusalText builds the line that
 * explains why a port would not open; it draws on the outcome, the system's open result and the
 * refusal details, and BusyText names the processes holding the port. Device paths, program names
 * and group names pass through Shown, so they appear printable and cut to kShownNameChars.
 */
#include "update/OutcomeText.h"

#include "platform/PrintableText.h"

#include <QStringList>

namespace {
// A device path or program name is shown whole up to this length.
constexpr qsizetype kShownNameChars = 120;

QString Shown(const QString& text)
{
    return PrintableText(text, kShownNameChars);
}

QString BusyText(const QString& device, const SDeviceHolders& holders)
{
    // Found lists the holders by number. NotFound means a holder exists that this user may not
    // look at. NotOffered, and any other value, gets the general text.
    switch (holders.search) {
    case EHolderSearch::Found: {
        // Each holder reads "process 812 (name)", or "process 812" when its program name is empty.
        QStringList processes;
        for (const SHoldingProcess& process : holders.processes)
            processes << (process.program.isEmpty()
                              ? QStringLiteral("process %1").arg(process.pid)
                              : QStringLiteral("process %1 (%2)").arg(process.pid).arg(Shown(process.program)));
        // One holder stands alone. More are joined as "process 1, process 2 and process 3", and
        // the advice switches to "those programs".
        const QString held = processes.size() == 1
            ? processes.first()
            : processes.mid(0, processes.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                  processes.last();
        return QStringLiteral("Port busy: %1 is held by %2; end %3, then try again.")
            .arg(device, held,
                 processes.size() == 1 ? QStringLiteral("that program") : QStringLiteral("those programs"));
    }
    case EHolderSearch::NotFound:
        return QStringLiteral("Port busy: another program holds %1, one that this user may not look "
                              "at; its user or the administrator can end it.")
            .arg(device);
    case EHolderSearch::NotOffered:
        break;
    }
    return QStringLiteral("Port busy: another program holds %1, and the system does not say which; "
                          "close it, then try again.")
        .arg(device);
}
} // namespace

QString OutcomeText(ECommandOutcome outcome)
{
    // Every failure reads "failed" before the switch is reached, so failures never get their own
    // words here.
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
    // None, and any outcome not listed, reads "not run".
    return QStringLiteral("not run");
}

QString FailureText(ECommandOutcome outcome)
{
    switch (outcome) {
    case ECommandOutcome::NoLogger:
        return QStringLiteral("no logger");
    case ECommandOutcome::NoPort:
        return QStringLiteral("no port");
    case ECommandOutcome::PortBusy:
        return QStringLiteral("port busy");
    case ECommandOutcome::NoAccess:
        return QStringLiteral("no access");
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
    // Outcomes that are not failures give an empty string.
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
    // Unknown, and any value outside the enum, reads "not known".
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
    // NotAsked gives an empty string, which the record writes as null.
    return QString();
}

QString FirmwareText(float version)
{
    // A version of 0 or below gives an empty string; 4.0 gives "4.00" and 4.03 gives "4.03".
    return version > 0.0f ? QString::asprintf("%.2f", double(version)) : QString();
}

QString OpenRefusalText(const SEngineSnapshot& engine)
{
    const SOpenRefusal& refusal = engine.openRefusal;
    // With no refused device recorded there is nothing to explain.
    if (refusal.device.isEmpty())
        return {};
    const QString device = Shown(refusal.device);
    switch (engine.outcome) {
    case ECommandOutcome::NoPort:
        // Any open result other than NotSerial is reported as a missing port; a non-serial entry
        // names its kind only when the system gave one.
        if (engine.openResult != ESerialResult::NotSerial)
            return QStringLiteral("No such port: there is no %1 on this computer.").arg(device);
        // A port directory entry that leads to a file or another kind of device.
        return refusal.notSerialKind.isEmpty()
            ? QStringLiteral("Not a serial device: %1.").arg(device)
            : QStringLiteral("Not a serial device: %1 is %2.").arg(device, refusal.notSerialKind);
    case ECommandOutcome::PortBusy:
        return BusyText(device, refusal.holders);
    case ECommandOutcome::NoAccess:
        // Without a group to join, the only advice left is to ask the administrator.
        if (refusal.accessGroup.isEmpty())
            return QStringLiteral("No permission to open %1: ask the administrator for access to it.")
                .arg(device);
        return QStringLiteral("No permission to open %1: join its group (%2), then log in again.")
            .arg(device, Shown(refusal.accessGroup));
    default:
        break;
    }
    // Other outcomes give an empty line even when a refusal is still recorded.
    return {};
}
