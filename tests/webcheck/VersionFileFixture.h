/*
 * Test helpers built around one complete version file. FullVersionFile writes it with every
 * firmware slot filled. ExpectFullResults checks that a reader took each value the file holds, and
 * ExpectInitialResults checks results no reader has touched. Firmware versions come from
 * FullFileFirmwareVersion on both sides, so the file and the check agree slot by slot.
 */
#pragma once
#include "webcheck/VersionFile.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QString>

// A version file laid out as the maker publishes it, with the other PAD elements around the
// ones the updater reads.
inline const char* const kFirmwareKeys[kOnlineFirmwareSlots] = {
    "VK3100", "VK3100B", "VK3550", "VK3550B", "VK3400", "PM7710Q", "GRDX_C", "GRDX_G",
    "VK5200", "GWY",     "VKT300B", "VK3800", "VK3650", "ZRA4800", "VKARR", "VK3600"};

// Slot n gets 1.0 + 0.5·n, so slot 1 gets 1.5 and slot 15 gets 8.5. Halves are exact in float, so
// the exact EXPECT_EQ in ExpectFullResults can hold after a round trip through two-decimal text.
inline float FullFileFirmwareVersion(int slot)
{
    return 1.0f + 0.5f * static_cast<float>(slot);
}

inline QString FullVersionFile()
{
    QString firmware;
    for (int slot = 0; slot < kOnlineFirmwareSlots; ++slot) {
        // The first arg fills both %1 with the slot's key, giving matching open and close tags.
        // The second writes the version with two decimals, e.g.
        // <Firmware_Version_VK3100B>1.50</Firmware_Version_VK3100B>.
        firmware += QStringLiteral("    <Firmware_Version_%1>%2</Firmware_Version_%1>\n")
                        .arg(QString::fromLatin1(kFirmwareKeys[slot]))
                        .arg(static_cast<double>(FullFileFirmwareVersion(slot)), 0, 'f', 2);
    }
    // Elements the reader must pass over sit beside the ones it takes. Contact_Email sits next to
    // Software_Support_Email, and Application_Info_URL comes before the download addresses.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                          "<XML_DIZ_INFO>\n"
                          "  <MASTER_PAD_VERSION_INFO><MASTER_PAD_VERSION>4.0</MASTER_PAD_VERSION></MASTER_PAD_VERSION_INFO>\n"
                          "  <Company_Info>\n"
                          "    <Company_Name>Orvane Raduvavivov</Company_Name>\n"
                          "    <Support_Info>\n"
                          "      <Contact_Email>info@orvane-raduvavivov.example</Contact_Email>\n"
                          "      <Software_Support_Email>support@orvane-raduvavivov.example</Software_Support_Email>\n"
                          "    </Support_Info>\n"
                          "  </Company_Info>\n"
                          "  <Program_Info>\n"
                          "    <Program_Name>Tarnwick</Program_Name>\n"
                          "    <Program_Version>1.30</Program_Version>\n"
                          "%1"
                          "    <Program_Release_Month>04</Program_Release_Month>\n"
                          "  </Program_Info>\n"
                          "  <Web_Info>\n"
                          "    <Application_URLs><Application_Info_URL>https://www.orvane-raduvavivov.example/</Application_Info_URL></Application_URLs>\n"
                          "    <Download_URLs>\n"
                          "      <Primary_Download_URL>https://www.orvane-raduvavivov.example/software/tarnwick/</Primary_Download_URL>\n"
                          "      <Additional_Download_URL_1>https://crash.orvane-raduvavivov.example/upload</Additional_Download_URL_1>\n"
                          "    </Download_URLs>\n"
                          "  </Web_Info>\n"
                          "</XML_DIZ_INFO>\n")
        .arg(firmware);
}

inline void ExpectFullResults(const SWebCheckResults& r)
{
    EXPECT_EQ(r.m_fUpdaterVersion, 1.3f);
    for (int slot = 0; slot < kOnlineFirmwareSlots; ++slot)
        EXPECT_EQ(r.m_fFirmwareVersion[static_cast<size_t>(slot)], FullFileFirmwareVersion(slot)) << slot;
    EXPECT_EQ(r.m_strPrimaryUrl, QStringLiteral("https://www.orvane-raduvavivov.example/software/tarnwick/"));
    EXPECT_EQ(r.m_strAdditionalUrl, QStringLiteral("https://crash.orvane-raduvavivov.example/upload"));
    EXPECT_EQ(r.m_strSupportEmail, QStringLiteral("support@orvane-raduvavivov.example"));
}

inline void ExpectInitialResults(const SWebCheckResults& r)
{
    // An updater version of -1, a firmware version of 0 in every slot and three empty texts are
    // what results hold before any file is read.
    EXPECT_EQ(r.m_fUpdaterVersion, -1.0f);
    for (float slot : r.m_fFirmwareVersion)
        EXPECT_EQ(slot, 0.0f);
    EXPECT_TRUE(r.m_strPrimaryUrl.isEmpty());
    EXPECT_TRUE(r.m_strAdditionalUrl.isEmpty());
    EXPECT_TRUE(r.m_strSupportEmail.isEmpty());
}
