#pragma once
#include <windows.h>

#include <functional>

// The Windows side of the stop requests (WinStopSignals.cpp), open to the tests, which play
// Windows' part by handing the console control handler its events themselves.
namespace WinStopSignals {

// How long the handler of a closing console holds the program's end back for the command's
// last line: below the 5 s after which Windows ends the program whatever the handler does.
inline constexpr DWORD kCloseGraceMs = 4000;

// The console control handler's work, on the thread Windows made for the event: counts the
// request and wakes the event loop, the waits for a question's answer and a question being
// read. Windows ends the program as soon as the handler returns from a console close, logoff
// or shutdown, so for those this holds on until StopFinished() or `graceMs`, whichever comes
// first, and then ends the program itself through `endProgram` with the stop's exit code,
// after DoWorkBeforeEndingAtOnce() when the grace ran out.
// FALSE for an event it does not take.
BOOL TakeControlEvent(DWORD event, DWORD graceMs, const std::function<void(int exitCode)>& endProgram);

// Forgets the requests taken and quiets the events, so that a test starts from none.
void ForgetRequestsForTests();

} // namespace WinStopSignals
