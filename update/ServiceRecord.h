#pragma once
#include "update/EngineSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One Download in the service record: what was done, to which logger, by which front end.
struct SServiceRecord {
    QDateTime startUtc;   // when the Download was asked for
    QString frontEnd;     // "window" or "cli"
    QString port;         // "COM201"; empty when no port was reached
    QString device;       // the device node the port stands for
    QString model;        // empty when not identified
    QString firmwareBefore; // "1.11"; empty when not read
    QString firmwareAfter;  // the carried version when the update completed; else empty
    QString result;       // OutcomeText of the outcome
    QString failure;      // FailureText of the outcome; empty unless the Download failed
    QString identity;     // the logger's identity line, printable; empty when none came
    QString bootloaderVersion; // "1.05"; empty when not read
    QString leftIn;       // LeftInText; empty unless the Download failed or was stopped
    std::optional<bool> verified; // the check after the transfer; unset when not asked
    QString verification; // VerificationText; empty when not asked
    QString firmwareFound; // the version the check read; empty when none
    int bytesSent = 0;
    int framesSent = 0;
    int framesAcked = 0;
    double seconds = 0.0;
};

// The record of a Download that ended with `engine` as its state. `usb` is the mode it ran in.
SServiceRecord MakeServiceRecord(const SEngineSnapshot& engine, bool usb, const QString& frontEnd,
                                 const QDateTime& startUtc, double seconds);

// The record as its one line of JSON, line break included. Keys: time, front_end, port,
// device, model, identity, bootloader_version, firmware_before, firmware_after, result,
// failure, left_in, verified, verification, firmware_found, bytes_sent, frames_sent,
// frames_acked, seconds.
QByteArray ServiceRecordLine(const SServiceRecord& record);

// Appends the record to ServiceRecordPath() in one write; false with the reason in `error`.
bool AppendServiceRecord(const SServiceRecord& record, QString& error);
