#pragma once
#include "catalogue/ModelTable.h"

#include <QString>

#include <array>

// One newest-firmware version per online slot of the model table.
inline constexpr int kOnlineFirmwareSlots = kOnlineSlotCount;

// What the version file tells. -1.0 for the updater version means "never read"; 0.0 anywhere
// means "read, but no usable number" (or, for firmware, simply not available).
struct SWebCheckResults {
    float m_fUpdaterVersion = -1.0f;
    std::array<float, kOnlineFirmwareSlots> m_fFirmwareVersion{};
    QString m_strPrimaryUrl;
    QString m_strAdditionalUrl;
    QString m_strSupportEmail;
};

// The leading decimal number of `text` ('.' as separator whatever the locale, optional sign and
// exponent, leading white space skipped), 0 when there is none or when it lies outside 0..10.
float VersionFromText(const QString& text);

// Reads the three groups of the version file into `out`. Each group is looked up from the root
// on its own, so their order is free; within a group elements are read in file order, and what
// is missing or out of order keeps its value in `out`.
void ReadVersionFile(const QString& text, SWebCheckResults& out);
