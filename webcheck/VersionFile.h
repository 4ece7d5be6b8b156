#pragma once
#include "catalogue/ModelTable.h"
#include "webcheck/CheckReport.h"

#include <QByteArrayView>
#include <QString>

#include <array>

// One newest-firmware version per online slot of the model table.
inline constexpr int kOnlineFirmwareSlots = kOnlineSlotCount;

// What the version file tells, and how the check went. -1.0 for the updater version means
// "never read"; 0.0 anywhere means "read, but no usable number" (or, for firmware, simply not
// available).
struct SWebCheckResults {
    float m_fUpdaterVersion = -1.0f;
    std::array<float, kOnlineFirmwareSlots> m_fFirmwareVersion{};
    QString m_strPrimaryUrl;
    QString m_strAdditionalUrl;
    QString m_strSupportEmail;
    SCheckReport m_check;
};

// Versions are single digits before the point: 10 and above are no version of ours.
inline constexpr float kVersionCeiling = 10.0f;

// The leading decimal number of `text` ('.' as separator whatever the locale, optional sign and
// exponent, leading white space skipped), 0 when there is none or when it lies outside 0 up to
// (not including) kVersionCeiling.
float VersionFromText(const QString& text);

// Whether an updater version read from the file is one: above 0 (0 is "no usable number",
// -1 "not read") and below kVersionCeiling.
bool IsUsableVersion(float version);

// Reads the three groups of the version file into `out`. Each group is looked up from the root
// on its own, so their order is free; within a group elements are read in file order, and what
// is missing or out of order keeps its value in `out`. A text that does not load as XML, or
// that holds a document type declaration with an internal subset, is not read at all.
// out.m_check.step says which of these happened, or whether a usable updater version was read.
void ReadVersionFile(const QString& text, SWebCheckResults& out);

// The body of the answer: decoded as a whole (DecodeXmlDocument), its carriage returns
// removed, and read as above. A body that does not decode is not read; out.m_check says why,
// with the encoding's name as its subject.
void ReadVersionFileBody(QByteArrayView body, SWebCheckResults& out);
