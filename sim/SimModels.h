#pragma once
#include <QString>

// What a simulated logger of one model says about itself. The catalogue's model table holds
// what the updater knows (names, carried versions, images); this is the logger's side: the
// identity text it answers with and the name its USB interface shows to the system.
struct SSimModelProfile {
    int code;                 // logger type code of the catalogue
    const char* identity;     // start of the identity line, upper case
    const char* usbName;      // friendly description of the USB interface; nullptr: RS232 unit
    const char* register26;   // answer to the register-26 query; nullptr: the model has none
};

// The profile of a type code; nullptr for codes the catalogue does not know.
const SSimModelProfile* FindSimProfile(int code);

// The type code of a model given by its display name ("VK3400", "GRDX G") or its version-list
// name ("GRDX_G", "VK3ARR"), in any letter case; 0 when there is none.
int SimModelCodeByName(const QString& name);

// True for the one model that is reached over an RS232 cable rather than USB.
inline bool IsRs232Profile(const SSimModelProfile& profile)
{
    return profile.usbName == nullptr;
}
