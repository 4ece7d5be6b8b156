#pragma once
#include <QString>

#include <array>
#include <span>

// The updater's own version, shown in the dialog and compared with the newest one online: the
// project version's major and minor as the version file writes them, minor in hundredths
// (1.25.0 is 1.25).
inline constexpr float kUpdaterVersion =
    static_cast<float>(TARNWICK_VERSION_MAJOR + TARNWICK_VERSION_MINOR / 100.0);

// The version list has this many rows of two cells.
inline constexpr int kListRows = 7;
inline constexpr int kListColumns = 2;
// The online version file names the newest firmware of this many models, one slot each.
inline constexpr int kOnlineSlotCount = 16;

// The image resource that RS232 mode always loads: that mode serves the VK3100 only.
inline constexpr int kRs232ImageId = 130;

// How identification recognises a model in its upper-cased identity line.
struct SIdentityMarks {
    int order;                        // place among the identity tests, 1 first
    std::array<const char*, 2> marks; // the model is named when the line contains either
    // Variants sharing a mark are told apart by register 26: the reading that picks this variant,
    // or kAnyOtherRegister26 for the variant that every other reading picks. nullptr: no query.
    const char* register26;
};

// How discovery recognises a model's USB interface in its upper-cased name.
struct SUsbNameWords {
    int order;                        // place among the name patterns, 1 first; 0: no pattern
    std::array<const char*, 3> words; // all of them must occur
    const char* modelName;            // what discovery reports; not always the display name
};

// What the simulated logger says about itself: kept beside the updater's side so that a test
// can hold one against the other.
struct SSimIdentity {
    const char* identity;   // start of the identity line, upper case
    const char* usbName;    // friendly description of its USB interface; nullptr: RS232 unit
    const char* register26; // its answer to the register-26 query; nullptr: none
};

inline constexpr const char* kAnyOtherRegister26 = "";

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
    SIdentityMarks identify;
    SUsbNameWords usbName;
    SSimIdentity sim;
};

// One identity test: the first whose mark the line contains decides.
struct SIdentityTest {
    const char* mark;
    const SLoggerModel* model; // for register-26 variants, the first of them
};

// One USB name pattern: the first that a port's name matches decides.
struct SUsbNamePattern {
    std::array<const char*, 3> words;
    int code; // may be a code without a model row: identification decides later
    const char* modelName;
};

// The 16 models, in table order.
std::span<const SLoggerModel> LoggerModels();

// The identity tests in the order identification runs them.
std::span<const SIdentityTest> IdentityTests();
// The model that a register-26 reading picks among the variants sharing `mark`; nullptr when
// no variant shares it.
const SLoggerModel* VariantByRegister26(const char* mark, const QString& reading);
// The USB name patterns in the order discovery tries them.
std::span<const SUsbNamePattern> UsbNamePatterns();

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
