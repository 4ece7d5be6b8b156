#pragma once

// The count of stop requests, kept in StopSignals.cpp for both systems' sides of the seam. Lock-
// free, so that a POSIX signal handler may call it, and read by other threads than the one
// that took the request.
namespace StopSignalRecord {

// Counts a request standing for `signal`; true when it is the first.
bool Count(int signal);
// Back to no request at all, for tests that raise requests one after another in one process.
void Forget();

} // namespace StopSignalRecord
