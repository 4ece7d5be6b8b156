#pragma once
#include <functional>

// Runs this thread's events (the test servers live here) until `done` or the deadline; false
// when the deadline came first.
bool ServeUntil(const std::function<bool()>& done, int deadlineMs);
// Runs this thread's events for `ms` milliseconds.
void ServeFor(int ms);
