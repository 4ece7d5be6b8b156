#pragma once
#include "settings/AppSettings.h"

// Reads (bReadMode nonzero) the four settings from the per-user registry into `settings`, or
// writes them there (0). Values that are missing or of the wrong type leave their field; a
// failed write is not reported.
void ExchangeSettings(SAppSettings& settings, int bReadMode);

// The settings every front end starts from, as the window shows them at its first start: a
// port number outside the COM range (0 when none was ever stored) becomes the lowest, so that
// a first run is RS232 mode on COM1 in the window and on the terminal alike.
void ApplyStartDefaults(SAppSettings& settings);
