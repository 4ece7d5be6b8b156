#include "app/cli/StopSignals.h"

#include "app/cli/StopSignalRecord.h"

#include <atomic>
#include <mutex>

namespace {

// Lock-free atomics: safe in a signal handler, and read by other threads than the one the
// request reached.
std::atomic<int> g_firstSignal{0};
std::atomic<int> g_signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Never taken in a signal handler: the work runs on the thread that ends the program.
std::mutex g_workLock;
std::function<void()> g_workBeforeEndingAtOnce;

} // namespace

namespace StopSignalRecord {

bool Count(int signal)
{
    int none = 0;
    const bool first = g_firstSignal.compare_exchange_strong(none, signal);
    g_signalCount.fetch_add(1);
    return first;
}

void Forget()
{
    g_firstSignal = 0;
    g_signalCount = 0;
}

} // namespace StopSignalRecord

int FirstStopSignal()
{
    return g_firstSignal;
}

int StopSignalCount()
{
    return g_signalCount;
}

bool InterruptRequested()
{
    return g_firstSignal != 0;
}

int ExitCodeForSignal(int signal)
{
    return 128 + signal;
}

CWorkBeforeEndingAtOnce::CWorkBeforeEndingAtOnce(std::function<void()> work)
{
    const std::lock_guard lock(g_workLock);
    g_workBeforeEndingAtOnce = std::move(work);
}

CWorkBeforeEndingAtOnce::~CWorkBeforeEndingAtOnce()
{
    const std::lock_guard lock(g_workLock);
    g_workBeforeEndingAtOnce = nullptr;
}

void DoWorkBeforeEndingAtOnce()
{
    // Held while the work runs, so that the command cannot end and take away what it uses.
    const std::lock_guard lock(g_workLock);
    if (g_workBeforeEndingAtOnce)
        g_workBeforeEndingAtOnce();
}
