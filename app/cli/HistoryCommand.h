#pragma once
#include "app/cli/CliCommands.h"
#include "app/cli/CliOptions.h"

// `history`: the service record as a table, or its lines.
int RunHistory(const SCliOptions& options, const SCliIo& io);
