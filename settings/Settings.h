#pragma once
#include "settings/AppSettings.h"

// Reads (bReadMode nonzero) the four settings from the per-user registry into `settings`, or
// writes them there (0). Values that are missing or of the wrong type leave their field; a
// failed write is not reported.
void ExchangeSettings(SAppSettings& settings, int bReadMode);
