#include "update/ServiceRecord.h"

#include "platform/AppendLine.h"
#include "platform/ComPortNames.h"
#include "platform/StatePaths.h"
#include "update/OutcomeText.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype kLongestDeviceChars = 256;

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Seconds to a tenth, as the summaries show them.
double TenthsOfSeconds(double seconds)
{
    return qRound(seconds * 10.0) / 10.0;
}

} // namespace

SServiceRecord MakeServiceRecord(const SEngineSnapshot& engine, bool usb, const QString& frontEnd,
                                 const QDateTime& startUtc, double seconds)
{
    SServiceRecord record;
    record.startUtc = startUtc;
    record.frontEnd = frontEnd;
    const int portNumber = usb ? engine.usbPort : engine.port;
    if (portNumber > 0) {
        record.port = QStringLiteral("COM%1").arg(portNumber);
        // A record line fits a page of the file; a link target may be as long as a path.
        record.device = ResolveComDevice(record.port).left(kLongestDeviceChars);
    }
    if (engine.loggerType != 0 || engine.modelName != QLatin1String("Unknown"))
        record.model = engine.modelName;
    record.firmwareBefore = FirmwareText(engine.loggerVersion);
    if (engine.outcome == ECommandOutcome::Updated)
        record.firmwareAfter = FirmwareText(engine.imageVersion);
    record.result = OutcomeText(engine.outcome);
    record.failure = FailureText(engine.outcome);
    record.identity = engine.identity;
    record.bootloaderVersion = FirmwareText(engine.bootloaderVersion);
    if (IsFailure(engine.outcome) || IsStop(engine.outcome))
        record.leftIn = LeftInText(engine.leftIn);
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
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool AppendServiceRecord(const SServiceRecord& record, QString& error)
{
    return AppendWholeLine(ServiceRecordPath(), ServiceRecordLine(record), error);
}

QString ServiceRecordTable(const QList<QByteArray>& lines)
{
    const QStringList keys{QStringLiteral("time"), QStringLiteral("front_end"), QStringLiteral("port"),
                           QStringLiteral("model"), QStringLiteral("firmware_before"),
                           QStringLiteral("firmware_after"), QStringLiteral("result"),
                           QStringLiteral("bytes_sent"), QStringLiteral("frames_sent"),
                           QStringLiteral("seconds")};
    std::vector<QStringList> rows{{QStringLiteral("Time (UTC)"), QStringLiteral("Front end"),
                                   QStringLiteral("Port"), QStringLiteral("Model"), QStringLiteral("Before"),
                                   QStringLiteral("After"), QStringLiteral("Result"), QStringLiteral("Bytes"),
                                   QStringLiteral("Frames"), QStringLiteral("Seconds")}};
    for (const QByteArray& line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        QStringList row;
        for (const QString& key : keys) {
            const QJsonValue value = object.value(key);
            QString text = value.isDouble() ? QString::number(value.toDouble()) : value.toString();
            // Names from devices may hold anything; a row stays one line.
            for (QChar& ch : text)
                if (ch.category() == QChar::Other_Control)
                    ch = QLatin1Char(' ');
            if (key == QLatin1String("result") && object.value(QStringLiteral("failure")).isString())
                text += QStringLiteral(" (%1)").arg(object.value(QStringLiteral("failure")).toString());
            row << (text.isEmpty() ? QStringLiteral("-") : text);
        }
        rows.push_back(row);
    }
    std::vector<qsizetype> widths(keys.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[size_t(column)] = std::max(widths[size_t(column)], row[column].size());
    QString table;
    for (const QStringList& row : rows) {
        QString text;
        for (qsizetype column = 0; column < row.size(); ++column)
            text += column + 1 < row.size() ? row[column].leftJustified(widths[size_t(column)] + 2)
                                            : row[column];
        table += text + QLatin1Char('\n');
    }
    return table;
}
