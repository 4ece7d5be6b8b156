#pragma once
#include "platform/SerialDevice.h"
#include "update/CommandOutcome.h"

#include <QString>

#include <cstdint>

// Values of the transfer state.
inline constexpr int kTransferIdle = 0;
inline constexpr int kTransferArmed = 1;
inline constexpr int kTransferSending = 2;

// What the update engine shows of itself: a copy taken under a lock, so any thread may read it
// while the engine works on its own.
struct SEngineSnapshot {
    int transferState = kTransferIdle;
    bool commandRunning = false; // Detect or Download between its start and its end
    bool portObject = false;     // the port object exists (it is deleted at every end)
    bool imageBuffer = false;
    bool loggerChanged = false;  // the bootloader switch was sent in this command
    bool stopRequested = false;
    ECommandOutcome outcome = ECommandOutcome::None;
    // Why the last command's port would not open, and what the system told about it; Ok when
    // it opened or no open was tried (no USB logger port found).
    ESerialResult openResult = ESerialResult::Ok;
    SOpenRefusal openRefusal;

    int loggerType = 0;
    QString modelName = QStringLiteral("Unknown");
    float imageVersion = 0.0f;
    float loggerVersion = 0.0f;   // the application version the logger reported, 0 if unread
    float bootloaderVersion = 0.0f;
    int bootloader = 0;
    QString identity;             // the identity line as the logger sent it, made printable
    ELeftIn leftIn = ELeftIn::Unchanged;
    EVerification verification = EVerification::NotAsked;
    float verifiedVersion = 0.0f; // the version the check read, 0 if unread
    int port = 1;
    int usbPort = -1;
    QString usbPortText = QStringLiteral(" ");
    bool transferUsb = true;      // the framing the armed transfer uses

    int framesSent = 0;
    int framesAcked = 0;
    int imagePos = 0;
    int imageSize = 0;
    int bytesSent = 0;
    uint32_t transferStart = 0;
};
