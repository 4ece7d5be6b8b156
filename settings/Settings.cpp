#include "settings/Settings.h"

#include "platform/ComPortNames.h"
#include "settings/VexRegistry.h"

void ExchangeSettings(SAppSettings& settings, int bReadMode)
{
    // Constructing the wrapper opens the application key; opening it again would only read
    // the registry once more.
    CVexRegistry registry(bReadMode);
    registry.SetSection(QStringLiteral("Settings"));
    registry.ExchangeDword(QStringLiteral("UseUSBPort"), settings.m_bUseUSBPort);
    registry.ExchangeDword(QStringLiteral("PortNum"), settings.m_nPortNum);
    registry.ExchangeString(QStringLiteral("UploadCrashURL"), settings.m_strUploadCrashURL);
    registry.ExchangeString(QStringLiteral("UploadCrashEmail"), settings.m_strUploadCrashEmail);
}

void ApplyStartDefaults(SAppSettings& settings)
{
    if (settings.m_nPortNum < kLowestComNumber || settings.m_nPortNum > kHighestComNumber)
        settings.m_nPortNum = kLowestComNumber;
}
