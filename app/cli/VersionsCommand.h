#pragma once
#include "app/cli/CliCommands.h"
#include "app/cli/CliOptions.h"

// The versions this updater carries, marked where the maker offers newer firmware, the notices
// of the online check as the window shows them after its take-over, and a last line (or event)
// that names how the check ended.
int RunVersions(const SCliOptions& options, const SCliIo& io);
