#pragma once
#include "ui/dialog/TarnwickDlg.h"

#include <QElapsedTimer>
#include <QTest>

// The window's engine works on a thread of its own: a test lets the event loop run (so boxes
// are answered and surface calls arrive) until what it waits for holds.
inline constexpr int kEventPollMs = 5;
inline constexpr int kCommandLimitMs = 60000;

template <typename Predicate>
bool RunUntil(Predicate done, int deadlineMs = kCommandLimitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > deadlineMs)
            return false;
        QTest::qWait(kEventPollMs);
    }
    return true;
}

// The command a click started has ended (a Download's transfer may still run), its last
// surface calls have arrived, and the window is not waiting for the engine to stop.
inline bool CommandSettled(CTarnwickDlg& dialog)
{
    const SEngineSnapshot engine = dialog.Engine().Snapshot();
    const bool commandOver = !dialog.Engine().Busy() ||
                             (engine.transferState == kTransferArmed && !engine.commandRunning);
    return commandOver && !dialog.Ending();
}

// Lets what a click started run to its end, then delivers what it posted.
inline bool Settle(CTarnwickDlg& dialog)
{
    const bool settled = RunUntil([&dialog] { return CommandSettled(dialog); });
    QTest::qWait(kEventPollMs);
    return settled;
}
