/*
 * Runs events in 10 ms slices and checks `done` and the deadline between slices, so a deadline can
 * be overshot by about one slice.
 */
#include "ServeEvents.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {
constexpr int kEventSliceMs = 10;
}

bool ServeUntil(const std::function<bool()>& done, int deadlineMs)
{
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(kEventSliceMs);
    }
    return true;
}

void ServeFor(int ms)
{
    ServeUntil([] { return false; }, ms);
}
