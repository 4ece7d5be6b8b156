#pragma once
#include <cstdio>
#include <functional>

class QObject;

// The requests to stop that a logger command honours at its next safe point, as the shells
// know them: Ctrl-C (SIGINT), the polite request to end (SIGTERM; Ctrl-Break in a Windows
// console) and the terminal going away (SIGHUP; on Windows the console window closed, the user
// logging off or the system shutting down). A request only raises a flag and wakes the waits
// below; the command stops at its next safe point, and a second request while it stops ends the
// program at once. Each system's side is in Posix/WinStopSignals.cpp; the counting they share
// is in StopSignals.cpp.

// The signal numbers the exit codes are made from, as POSIX numbers them and shells report
// them (128 + the number), whatever the system calls the request.
inline constexpr int kHangUpSignal = 1;
inline constexpr int kInterruptSignal = 2;
inline constexpr int kTerminateSignal = 15;

// Takes the stop requests from now on; once per process, later calls do nothing.
void InstallStopSignals();
// The signal number the first stop request stands for, or 0.
int FirstStopSignal();
// How many stop requests have come.
int StopSignalCount();
bool InterruptRequested();
// Calls `onStopSignal` on the thread of `context`, from its event loop, after stop requests:
// once per request, or once for several that came close together (StopSignalCount() tells).
// The connection lasts as long as `context`.
void ConnectStopSignals(QObject* context, std::function<void()> onStopSignal);
// Reads one line into `line` as fgets does (at most `size` - 1 bytes and the terminator) once
// `in` has one for it, unless a stop request comes first or while the line is read. False at
// the end of the input, on an error and after a stop request, which thus answers a question No.
bool ReadLineUnlessStopped(FILE* in, char* line, int size);
// The command has come to its end after a stop request and written its last line. Where the
// system holds the program's end until then (a Windows console window being closed), it may
// end now, with the exit code of the stop.
void StopFinished();
// The exit status a shell reports for a program ended by `signal`.
int ExitCodeForSignal(int signal);

// What a command must still do when the program ends at once, before the command has reached
// its safe point (a second request, or a closing Windows console that will not wait any
// longer): write the service record's line of its Download. The command sets it for as long
// as an object of this class lives; whoever ends the program at once calls
// DoWorkBeforeEndingAtOnce() first, on whatever thread it runs.
class CWorkBeforeEndingAtOnce {
public:
    explicit CWorkBeforeEndingAtOnce(std::function<void()> work);
    // Waits for the work if it is running right now: what it uses may go away after this.
    ~CWorkBeforeEndingAtOnce();
    CWorkBeforeEndingAtOnce(const CWorkBeforeEndingAtOnce&) = delete;
    CWorkBeforeEndingAtOnce& operator=(const CWorkBeforeEndingAtOnce&) = delete;
};
void DoWorkBeforeEndingAtOnce();
