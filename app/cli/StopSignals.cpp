#include "app/cli/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

// Lock-free atomics: safe in a signal handler, and read by other threads than the one the
// handler interrupted.
std::atomic<int> g_firstSignal{0};
std::atomic<int> g_signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free);
// [0] read, [1] write; -1 until installed.
int g_eventPipe[2] = {-1, -1};
int g_stickyPipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
    const int savedErrno = errno; // the interrupted code may be about to read errno
    int none = 0;
    if (g_firstSignal.compare_exchange_strong(none, signal)) {
        const char byte = 1;
        // Non-blocking and written once: nothing can fill it.
        [[maybe_unused]] const ssize_t sticky = ::write(g_stickyPipe[1], &byte, 1);
    }
    g_signalCount.fetch_add(1);
    const char byte = static_cast<char>(signal);
    // A full pipe already wakes the loop; the byte may be dropped.
    [[maybe_unused]] const ssize_t event = ::write(g_eventPipe[1], &byte, 1);
    errno = savedErrno;
}

bool OpenPipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

} // namespace

void InstallStopSignals()
{
    if (g_eventPipe[0] >= 0)
        return;
    if (!OpenPipe(g_eventPipe) || !OpenPipe(g_stickyPipe))
        return; // without the pipes the signals keep their default: they end the program
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question read from a terminal on the thread that got the signal gives up
    // at once (and counts as No); other threads see the sticky descriptor.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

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

int StopSignalEventFd()
{
    return g_eventPipe[0];
}

int StopRequestedFd()
{
    return g_stickyPipe[0];
}

int ExitCodeForSignal(int signal)
{
    return 128 + signal;
}
