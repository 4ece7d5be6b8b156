#include "app/cli/FailureDetail.h"

#include "platform/PrintableText.h"
#include "update/OutcomeText.h"

namespace {
// A machine with many ports would otherwise turn the list into a screenful; `ports` has them all.
constexpr int kMostPortsNamed = 12;
constexpr qsizetype kPortNameShownChars = 60;

QString PortsSeenLine(const CEnumSerialPorts& ports)
{
    QList<SSerInfo> seen;
    ports.EnumeratePorts(seen);
    if (seen.isEmpty())
        return QStringLiteral("Serial ports seen: none.");
    QStringList names;
    for (const SSerInfo& port : seen.mid(0, kMostPortsNamed))
        names << PrintableText(port.strFriendly, kPortNameShownChars);
    QString line = QStringLiteral("Serial ports seen: ") + names.join(QStringLiteral(", "));
    if (seen.size() > kMostPortsNamed)
        line += QStringLiteral(" and %1 more (tarnwick-cli ports lists them)").arg(seen.size() - kMostPortsNamed);
    return line + QLatin1Char('.');
}
} // namespace

QStringList FailureDetailLines(const SEngineSnapshot& engine, const CEnumSerialPorts& ports)
{
    // No open was tried: discovery found no port named like a logger's.
    if (engine.outcome == ECommandOutcome::NoLogger && engine.openResult == ESerialResult::Ok)
        return {PortsSeenLine(ports), LoggerPortNameRule()};
    const QString why = OpenRefusalText(engine);
    return why.isEmpty() ? QStringList() : QStringList{why};
}
