#pragma once
#include <QString>

// The live settings of a run: read once at start, written back at Close or Exit.
struct SAppSettings {
    int m_bUseUSBPort = 0;          // 1: USB mode, 0: RS232 mode
    int m_nPortNum = 0;             // RS232 COM port number
    QString m_strUploadCrashURL;    // address for crash reports, from the version file
    QString m_strUploadCrashEmail;  // support e-mail address, from the version file
};
