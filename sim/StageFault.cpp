/*
 * Reads and writes the <fault>@<stage> text of the --fault option and builds the faults that the
 * older switches stand for. Names are looked up case-insensitively in fixed tables. StageFaultName
 * writes back the same form, including after-N-frames and a *N count, so a parsed fault prints as
 * text that StageFaultByName reads again. Counts are checked by Count, which takes only plain
 * decimal digits.
 */
#include "sim/StageFault.h"

#include <QStringList>

#include <utility>

namespace {

constexpr std::pair<ESimFault, const char*> kFaultNames[] = {
    {ESimFault::Silence, "silence"},   {ESimFault::Garble, "garble"},
    {ESimFault::Noise, "noise"},       {ESimFault::Reject, "reject"},
    {ESimFault::LongLine, "long-line"}, {ESimFault::Unplug, "unplug"},
};

// AfterFrames has no entry here, because its name carries a number and is read by
// AfterFramesCount.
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
    {EUpdateStage::Restart, "restart"},
    {EUpdateStage::Any, "any"},
    {EUpdateStage::EveryFrame, "every-frame"},
};

// The answers the --garble-stage switch names, and the stage each is given at.
constexpr std::pair<const char*, EUpdateStage> kGarbledAnswers[] = {
    {"identity", EUpdateStage::Identity}, {"boot", EUpdateStage::BootSwitch},
    {"version", EUpdateStage::Version},   {"ready", EUpdateStage::Ready},
    {"ack", EUpdateStage::EveryFrame},
};

// A whole number from 0 (or 1) up written in decimal digits only; nullopt otherwise.
std::optional<int> Count(const QString& text, int low)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt would take a leading plus sign, so it is refused here; with low 1, "0" fails while "3"
    // gives 3.
    if (!ok || value < low || text.startsWith(u'+'))
        return std::nullopt;
    return value;
}

// "after-N-frames", N from 0.
std::optional<int> AfterFramesCount(const QString& stage)
{
    const QLatin1String head("after-");
    const QLatin1String tail("-frames");
    if (!stage.startsWith(head, Qt::CaseInsensitive) || !stage.endsWith(tail, Qt::CaseInsensitive))
        return std::nullopt;
    // The number sits between the two affixes: for "after-5-frames" (14 characters) this takes
    // mid(6, 14-6-7), which is "5", while "after-0-frames" gives 0.
    return Count(stage.mid(head.size(), stage.size() - head.size() - tail.size()), 0);
}

// These are the stages that aim at frames; only they let a reject fault carry a *N count.
bool IsFrameStage(EUpdateStage stage)
{
    return stage == EUpdateStage::FirstFrame || stage == EUpdateStage::MiddleFrame ||
           stage == EUpdateStage::LastFrame || stage == EUpdateStage::ExtraFrame ||
           stage == EUpdateStage::EveryFrame || stage == EUpdateStage::AfterFrames;
}

} // namespace

QString SimFaultName(ESimFault fault)
{
    for (const auto& [value, name] : kFaultNames) {
        if (value == fault)
            return QLatin1String(name);
    }
    // This is reached for None, which has no entry in the table.
    return QStringLiteral("none");
}

QString UpdateStageName(EUpdateStage stage, int afterFrames)
{
    // The count is part of the name, as in after-3-frames; a stage in neither form gives an empty
    // string.
    if (stage == EUpdateStage::AfterFrames)
        return QStringLiteral("after-%1-frames").arg(afterFrames);
    for (const auto& [value, name] : kStageNames) {
        if (value == stage)
            return QLatin1String(name);
    }
    return QString();
}

std::optional<SStageFault> StageFaultByName(const QString& text)
{
    // Exactly one @ is needed; text with none, or with two or more, fails.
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
    QString stage = parts[1];
    // A * suffix is split off before the stage lookup: reject@first-frame*3 leaves stage
    // first-frame and times 3, and a count below 1 fails the whole fault.
    const qsizetype star = stage.indexOf(u'*');
    if (star >= 0) {
        const auto times = Count(stage.mid(star + 1), 1);
        if (!times)
            return std::nullopt;
        result.times = *times;
        stage.truncate(star);
    }
    bool stageKnown = false;
    for (const auto& [value, name] : kStageNames) {
        if (stage.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            result.stage = value;
            stageKnown = true;
        }
    }
    // This is tried for every stage text; no table name has both the after- prefix and the -frames
    // suffix, so the two lookups never both match.
    if (const auto frames = AfterFramesCount(stage)) {
        result.stage = EUpdateStage::AfterFrames;
        result.afterFrames = *frames;
        stageKnown = true;
    }
    // Only a frame's rejection can be counted: everything else acts once, or for good.
    const bool timesFit = result.times == 0 ||
                          (result.fault == ESimFault::Reject && IsFrameStage(result.stage));
    if (!faultKnown || !stageKnown || !timesFit)
        return std::nullopt;
    return result;
}

QString StageFaultName(const SStageFault& fault)
{
    // Writes the form StageFaultByName reads, adding *N only when a count was set.
    QString name = SimFaultName(fault.fault) + u'@' + UpdateStageName(fault.stage, fault.afterFrames);
    if (fault.times > 0)
        name += u'*' + QString::number(fault.times);
    return name;
}

std::optional<SStageFault> RejectFirstFrames(int frames)
{
    // Zero or fewer frames means no fault, rather than a fault that refuses nothing.
    if (frames <= 0)
        return std::nullopt;
    // The fields run fault, stage, afterFrames, times, so the count lands in times as the number
    // of counted rejections.
    return SStageFault{ESimFault::Reject, EUpdateStage::FirstFrame, 0, frames};
}

SStageFault SilentAfterFrames(int frames)
{
    return {ESimFault::Silence, EUpdateStage::AfterFrames, frames, 0};
}

SStageFault UnplugAfterFrames(int frames)
{
    return {ESimFault::Unplug, EUpdateStage::AfterFrames, frames, 0};
}

std::optional<SStageFault> GarbledAnswer(const QString& answer)
{
    // none parses but yields a default fault, which ParseSimArguments drops; ack garbles the
    // answer to every frame.
    if (answer.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return SStageFault{};
    for (const auto& [name, stage] : kGarbledAnswers) {
        if (answer.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return SStageFault{ESimFault::Garble, stage, 0, 0};
    }
    return std::nullopt;
}

SStageFault NoiseEverywhere()
{
    return {ESimFault::Noise, EUpdateStage::Any, 0, 0};
}

SStageFault LongLinesEverywhere()
{
    return {ESimFault::LongLine, EUpdateStage::Any, 0, 0};
}
