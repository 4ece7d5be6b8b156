// Pauses on Windows while the fine timer resolution is held, as the engine's thread holds it:
// short sleeps keep their length, and a stop cuts a long pause short at once.

#include "platform/Clock.h"
#include "platform/StopSignal.h"
#include "platform/TimerResolution.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <thread>

namespace {

constexpr int kTicks = 100;
constexpr uint32_t kTickMs = 10;
// 100 ticks of 10 ms: at the default 15.6 ms resolution they would take about 1.6 s.
constexpr qint64 kShortestTicksMs = 1000;
constexpr qint64 kLongestTicksMs = 1300;

constexpr uint32_t kLongPauseMs = 2000;
constexpr uint32_t kStopAfterMs = 100;
constexpr qint64 kStoppedPauseLongestMs = 300;

TEST(WinTimerResolution, TenMillisecondPausesKeepTheirLengthWhileHeld)
{
    const CFineTimerResolution fine;
    ASSERT_TRUE(fine.Held());
    CSteadyClock clock;
    const struct {
        const char* what;
        std::function<void()> pause;
    } pauses[] = {
        {"the system's Sleep", [] { Sleep(kTickMs); }},
        {"the engine clock's Sleep", [&clock] { clock.Sleep(kTickMs); }},
    };
    for (const auto& p : pauses) {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int tick = 0; tick < kTicks; ++tick)
            p.pause();
        EXPECT_GE(elapsed.elapsed(), kShortestTicksMs) << p.what;
        EXPECT_LE(elapsed.elapsed(), kLongestTicksMs) << p.what;
    }
}

TEST(WinTimerResolution, StopCutsALongPauseShortAtOnce)
{
    const CFineTimerResolution fine;
    CSteadyClock clock;
    CStopSignal stop;
    QElapsedTimer elapsed;
    elapsed.start();
    std::thread stopper([&stop] {
        Sleep(kStopAfterMs);
        stop.Raise();
    });
    clock.SleepUnlessStopped(kLongPauseMs, stop);
    const qint64 paused = elapsed.elapsed();
    stopper.join();
    EXPECT_GE(paused, static_cast<qint64>(kStopAfterMs) - 5); // timer granularity
    EXPECT_LE(paused, kStoppedPauseLongestMs);
}

} // namespace
