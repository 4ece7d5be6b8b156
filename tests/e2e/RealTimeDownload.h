#pragma once

class CUpdateEngine;

// Timer 1 of the window: one TransferTick every 10 ms.
inline constexpr int kTransferTickMs = 10;

// Presses Download and then, while a transfer is armed, runs timer 1 in a Qt event loop as the
// window does, until the transfer has ended. A transfer still running after `limitMs` is
// stopped between two frames. Returns false when that limit stopped it.
bool RunDownloadInRealTime(CUpdateEngine& engine, int limitMs);
