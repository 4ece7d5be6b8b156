#include "sim/StageFault.h"

#include <QStringList>

#include <utility>

namespace {

constexpr std::pair<ESimFault, const char*> kFaultNames[] = {
    {ESimFault::Silence, "silence"},   {ESimFault::Garble, "garble"},
    {ESimFault::Noise, "noise"},       {ESimFault::Reject, "reject"},
    {ESimFault::LongLine, "long-line"}, {ESimFault::Unplug, "unplug"},
};

constexpr std::pair<EUpdateStage, const char*> kStageNames[] = {
    {EUpdateStage::WakeUp, "wakeup"},
    {EUpdateStage::Identity, "identity"},
    {EUpdateStage::Version, "version"},
    {EUpdateStage::BootSwitch, "switch"},
    {EUpdateStage::Ready, "ready"},
    {EUpdateStage::FirstFrame, "first-frame"},
    {EUpdateStage::MiddleFrame, "middle-frame"},
    {EUpdateStage::LastFrame, "last-frame"},
    {EUpdateStage::ExtraFrame, "extra-frame"},
};

} // namespace

QString SimFaultName(ESimFault fault)
{
    for (const auto& [value, name] : kFaultNames) {
        if (value == fault)
            return QLatin1String(name);
    }
    return QStringLiteral("none");
}

QString UpdateStageName(EUpdateStage stage)
{
    for (const auto& [value, name] : kStageNames) {
        if (value == stage)
            return QLatin1String(name);
    }
    return QString();
}

std::optional<SStageFault> StageFaultByName(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'@');
    if (parts.size() != 2)
        return std::nullopt;
    SStageFault result;
    bool faultKnown = false;
    for (const auto& [value, name] : kFaultNames) {
        if (parts[0].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            result.fault = value;
            faultKnown = true;
        }
    }
    bool stageKnown = false;
    for (const auto& [value, name] : kStageNames) {
        if (parts[1].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            result.stage = value;
            stageKnown = true;
        }
    }
    if (!faultKnown || !stageKnown)
        return std::nullopt;
    return result;
}

QString StageFaultName(const SStageFault& fault)
{
    return SimFaultName(fault.fault) + u'@' + UpdateStageName(fault.stage);
}
