#include "app/cli/StopSignals.h"

#include "app/cli/StopSignalRecord.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

static_assert(SIGHUP == kHangUpSignal && SIGINT == kInterruptSignal && SIGTERM == kTerminateSignal,
              "the exit codes are made from the signal numbers themselves");

namespace {

// A signal wakes two pipes: the event loop watches one (readable once per signal, drained by
// the loop); the other stays readable for good once the first signal came, for waits that must
// give up (a question on the terminal). [0] read, [1] write; -1 until installed.
int g_eventPipe[2] = {-1, -1};
int g_stickyPipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
    const int savedErrno = errno; // the interrupted code may be about to read errno
    if (StopSignalRecord::Count(signal)) {
        const char byte = 1;
        // Non-blocking and written once: nothing can fill it.
        [[maybe_unused]] const ssize_t sticky = ::write(g_stickyPipe[1], &byte, 1);
    }
    const char byte = static_cast<char>(signal);
    // A full pipe already wakes the loop; the byte may be dropped.
    [[maybe_unused]] const ssize_t event = ::write(g_eventPipe[1], &byte, 1);
    errno = savedErrno;
}

bool OpenPipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

// Input can be read: false once a stop signal has come.
bool AnswerArrives(FILE* in)
{
    // The question is asked on the engine's thread while the stop signals may go to another:
    // wait for a line or for the first stop signal, whichever comes first.
    const int input = ::fileno(in);
    if (input < 0)
        return !InterruptRequested(); // a stream in memory: its lines are there already
    pollfd waits[2] = {{input, POLLIN, 0}, {g_stickyPipe[0], POLLIN, 0}};
    const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
    for (;;) {
        if (InterruptRequested())
            return false;
        const int ready = ::poll(waits, count, -1);
        if (ready > 0)
            return !InterruptRequested();
        if (ready < 0 && errno != EINTR)
            return true; // let the read itself report the trouble
    }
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

void ConnectStopSignals(QObject* context, std::function<void()> onStopSignal)
{
    if (g_eventPipe[0] < 0)
        return; // not installed: a signal ends the program as it always would
    auto* notifier = new QSocketNotifier(g_eventPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [onStopSignal = std::move(onStopSignal)] {
                         char drained[64];
                         while (::read(g_eventPipe[0], drained, sizeof drained) > 0) {
                         }
                         onStopSignal();
                     });
}

bool ReadLineUnlessStopped(FILE* in, char* line, int size)
{
    // A terminal is readable once a whole line is there, so the read itself does not wait.
    return AnswerArrives(in) && std::fgets(line, size, in) != nullptr && !InterruptRequested();
}

void StopFinished()
{
    // A closing terminal sends SIGHUP and then leaves the program alone: nothing waits for this.
}
