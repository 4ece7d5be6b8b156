#pragma once
#include <QString>

#include <span>

// The updater's own version, shown in the dialog and compared with the newest one online.
inline constexpr float kUpdaterVersion = 1.25f;

// The version list has this many rows of two cells.
inline constexpr int kListRows = 7;
inline constexpr int kListColumns = 2;
// The online version file names the newest firmware of this many models, one slot each.
inline constexpr int kOnlineSlotCount = 16;

// The image resource that RS232 mode always loads: that mode serves the VK3100 only.
inline constexpr int kRs232ImageId = 130;

// Everything the updater keeps about one logger model. Carried versions are the floats nearest
// the decimals, so a logger reporting "3.3" compares equal to 3.30 once both are floats.
struct SLoggerModel {
    int code;               // logger type code
    const char* displayName;
    float carriedVersion;   // version of the image carried in the updater
    int usbImageId;         // image resource in USB mode; 0: none
    int listRow;            // version-list cell; -1: not listed
    int listColumn;
    const char* shortName;  // version-list name; nullptr when not listed
    const char* onlineKey;  // element of the online version file
    int onlineSlot;         // index into the online firmware versions
};

// The 16 models, in table order.
std::span<const SLoggerModel> LoggerModels();

// nullptr for 0 and every other code outside the table.
const SLoggerModel* FindLoggerModel(int code);
// The model shown in a version-list cell, nullptr for an empty or invalid cell.
const SLoggerModel* ModelInListCell(int row, int column);
// The model whose newest online version is held in `slot`, nullptr outside 0..15.
const SLoggerModel* ModelForOnlineSlot(int slot);

// The one lookup detection uses: a known code gives its display name, known flag 1 and the
// carried version; any other code gives "Unknown", 0 and 0.0.
float LookupLoggerModel(int code, QString& strModelName, int& bModelKnown);

// The image resource to load: 130 in RS232 mode whatever the code; in USB mode the model's
// image, 0 when there is none (the VK3100 and every unknown code).
int FirmwareImageId(int code, int bUseUSBPort);

// True only when the online version is strictly greater than the carried one, as floats. An
// online 0.0 (missing or unusable) is therefore never newer.
bool IsNewerOnline(const SLoggerModel& model, float onlineVersion);

// The model's version-list text: the carried version, followed by the online one in brackets
// when that is newer. Empty for a model that is not listed.
QString ListLabel(const SLoggerModel& model, float onlineVersion);
