#pragma once
#include <QString>

// Tarnwick's per-user state: $XDG_STATE_HOME (or ~/.local/state) followed by
// "Orvane Raduvavivov/Tarnwick".
QString TarnwickStateDir();
// The service record: one JSON line per download.
QString ServiceRecordPath();
