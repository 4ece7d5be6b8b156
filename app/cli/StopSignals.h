#pragma once

// Ctrl-C, SIGTERM and SIGHUP while a command runs. A signal only raises a flag and wakes two
// descriptors: one the event loop watches (readable once per signal, drained by the loop) and
// one that stays readable for good once the first signal came, for waits that must give up
// (a question on the terminal). The command stops at its next safe point; a second signal
// while it stops ends the program at once. Installed once per process.
void InstallStopSignals();
// The first stop signal received, or 0.
int FirstStopSignal();
// How many stop signals have come.
int StopSignalCount();
bool InterruptRequested();
// Readable once per signal; read it empty after each wake-up.
int StopSignalEventFd();
// Readable from the first signal on.
int StopRequestedFd();
// The exit status a shell reports for a program ended by `signal`.
int ExitCodeForSignal(int signal);
