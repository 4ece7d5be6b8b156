#pragma once
#include <QString>

// What the window asks before it stops a command to end, as the user reads it.
inline const QString kStopBeforeSwitchQuestion = QStringLiteral("Stop now? The logger is left as it was.");
inline const QString kTransferWarning = QStringLiteral(
    "Warning, data transfer in progress.\n"
    "Stopping now ends it before the next frame. The logger is left in its bootloader with a "
    "partial image: run Download again to complete the update.\n"
    "\n"
    "Are you sure you want to exit?");
