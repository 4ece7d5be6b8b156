#pragma once
#include <functional>

class CUpdateEngine;

// Presses Download and then, while a transfer is armed, runs timer 1 (the transfer pump) in a Qt
// event loop as the window does, until the transfer has ended. A transfer still running after
// `limitMs` is stopped between two frames. Returns false when that limit stopped it.
bool RunDownloadInRealTime(CUpdateEngine& engine, int limitMs);

// Runs timer 1 as above for a transfer already armed, calling `beforeTick` and `afterTick`
// around every TransferTick (either may be empty). Returns false when `limitMs` stopped it.
bool RunTransferInRealTime(CUpdateEngine& engine, int limitMs, const std::function<void()>& beforeTick = {},
                           const std::function<void()>& afterTick = {});
