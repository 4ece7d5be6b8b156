#pragma once
#include "settings/AppSettings.h"

#include <QString>

// The settings states of the kill test. The first is what the file holds before any writer
// runs; the writer then saves the other two in turn. Their upload addresses are long, so a save
// lasts long enough for a kill to land inside it, and every state differs from the others in
// all four values.
inline constexpr int kSettingsVariants = 3;
inline constexpr int kLongUrlChars = 128 * 1024;

inline SAppSettings SettingsVariant(int variant)
{
    SAppSettings settings;
    settings.m_bUseUSBPort = variant % 2;
    settings.m_nPortNum = 3 + variant;
    if (variant == 0) {
        settings.m_strUploadCrashURL = QStringLiteral("https://crash.example/old");
    } else {
        const QChar filler = variant == 1 ? u'a' : u'b';
        settings.m_strUploadCrashURL =
            QStringLiteral("https://crash.example/%1/").arg(variant) + QString(kLongUrlChars, filler);
    }
    settings.m_strUploadCrashEmail = QStringLiteral("support%1@example").arg(variant);
    return settings;
}
