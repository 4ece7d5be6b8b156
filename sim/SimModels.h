#pragma once
#include "catalogue/ModelTable.h"

#include <QString>

// What the simulated logger of a model says about itself: the sim columns of its row in the
// model table (identity line, USB interface name, register-26 answer). nullptr for codes the
// table does not know.
const SSimIdentity* FindSimProfile(int code);

// The type code of a model given by its display name ("VK3400", "GRDX G") or its version-list
// name ("GRDX_G", "VK3ARR"), in any letter case; 0 when there is none.
int SimModelCodeByName(const QString& name);

// True for the one model that is reached over an RS232 cable rather than USB.
inline bool IsRs232Profile(const SSimIdentity& profile)
{
    return profile.usbName == nullptr;
}
