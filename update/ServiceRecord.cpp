/*
 * Builds the service record of a Download from the engine snapshot and appends it as one line of
 * compact JSON. MakeServiceRecord picks the port by mode, resolves its device node, and fills the
 * text fields through the OutcomeText functions, so that an empty field means not known or not
 * applicable. ServiceRecordLine writes each such empty text as JSON null and rounds the seconds to
 * a tenth. AppendServiceRecord passes the line to AppendWholeLine.
 */
#include "update/ServiceRecord.h"

#include "platform/AppendLine.h"
#include "platform/ComPortNames.h"
#include "platform/StatePaths.h"
#include "update/OutcomeText.h"

#include <QJsonDocument>

namespace {

constexpr qsizetype kLongestDeviceChars = 256;

QJsonValue TextOrNull(const QString& text)
{
    // An empty text becomes null, so readers of the file can tell a missing value from a written
    // one.
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Seconds to a tenth, as the summaries show them.
double TenthsOfSeconds(double seconds)
{
    // Seconds are rounded to the nearest tenth; for example, 12.36 becomes 123.6, rounds to 124,
    // and is written as 12.4.
    return qRound(seconds * 10.0) / 10.0;
}

} // namespace

SServiceRecord MakeServiceRecord(const SEngineSnapshot& engine, bool usb, const QString& frontEnd,
                                 const QDateTime& startUtc, double seconds)
{
    SServiceRecord record;
    record.startUtc = startUtc;
    record.frontEnd = frontEnd;
    // USB mode uses the found USB port, which is -1 when none was found; a number of 0 or below
    // leaves port and device empty.
    const int portNumber = usb ? engine.usbPort : engine.port;
    if (portNumber > 0) {
        record.port = QStringLiteral("COM%1").arg(portNumber);
        // A record line fits a page of the file; a link target may be as long as a path.
        record.device = ResolveComDevice(record.port).left(kLongestDeviceChars);
    }
    // The model is written only when the type is non-zero or the name differs from "Unknown", the
    // snapshot's default.
    if (engine.loggerType != 0 || engine.modelName != QLatin1String("Unknown"))
        record.model = engine.modelName;
    record.firmwareBefore = FirmwareText(engine.loggerVersion);
    // After an update, firmwareAfter holds the carried image version, not a version read back from
    // the logger.
    if (engine.outcome == ECommandOutcome::Updated)
        record.firmwareAfter = FirmwareText(engine.imageVersion);
    record.result = OutcomeText(engine.outcome);
    record.failure = FailureText(engine.outcome);
    record.identity = engine.identity;
    record.bootloaderVersion = FirmwareText(engine.bootloaderVersion);
    // leftIn is written only when the Download failed or was stopped.
    if (IsFailure(engine.outcome) || IsStop(engine.outcome))
        record.leftIn = LeftInText(engine.leftIn);
    // verified stays unset when no check was asked for; otherwise it is true only for Verified.
    if (engine.verification != EVerification::NotAsked)
        record.verified = engine.verification == EVerification::Verified;
    record.verification = VerificationText(engine.verification);
    record.firmwareFound = FirmwareText(engine.verifiedVersion);
    record.bytesSent = engine.bytesSent;
    record.framesSent = engine.framesSent;
    record.framesAcked = engine.framesAcked;
    record.seconds = seconds;
    return record;
}

QByteArray ServiceRecordLine(const SServiceRecord& record)
{
    const QJsonObject object{
        {QStringLiteral("time"), record.startUtc.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("front_end"), record.frontEnd},
        {QStringLiteral("port"), TextOrNull(record.port)},
        {QStringLiteral("device"), TextOrNull(record.device)},
        {QStringLiteral("model"), TextOrNull(record.model)},
        {QStringLiteral("identity"), TextOrNull(record.identity)},
        {QStringLiteral("bootloader_version"), TextOrNull(record.bootloaderVersion)},
        {QStringLiteral("firmware_before"), TextOrNull(record.firmwareBefore)},
        {QStringLiteral("firmware_after"), TextOrNull(record.firmwareAfter)},
        {QStringLiteral("result"), record.result},
        {QStringLiteral("failure"), TextOrNull(record.failure)},
        {QStringLiteral("left_in"), TextOrNull(record.leftIn)},
        {QStringLiteral("verified"), record.verified ? QJsonValue(*record.verified) : QJsonValue()},
        {QStringLiteral("verification"), TextOrNull(record.verification)},
        {QStringLiteral("firmware_found"), TextOrNull(record.firmwareFound)},
        {QStringLiteral("bytes_sent"), record.bytesSent},
        {QStringLiteral("frames_sent"), record.framesSent},
        {QStringLiteral("frames_acked"), record.framesAcked},
        {QStringLiteral("seconds"), TenthsOfSeconds(record.seconds)},
    };
    // Compact JSON contains no line breaks, so the appended newline makes exactly one line per
    // record.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool AppendServiceRecord(const SServiceRecord& record, QString& error)
{
    // The line goes to ServiceRecordPath(); on failure the reason comes back in error.
    return AppendWholeLine(ServiceRecordPath(), ServiceRecordLine(record), error);
}
