#pragma once
#include <QString>

// Tarnwick's per-user state, in a folder ending in "Orvane Raduvavivov/Tarnwick": on Linux
// below $XDG_STATE_HOME (or ~/.local/state); on Windows the same folder as the configuration
// (TarnwickConfigDir), below the user's local application data.
QString TarnwickStateDir();
// The service record: one JSON line per download.
QString ServiceRecordPath();
