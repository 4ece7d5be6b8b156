#include "app/cli/StopSignals.h"

#include "app/cli/StopSignalRecord.h"
#include "app/cli/WinStopSignals.h"

#include <QObject>
#include <QWinEventNotifier>

#include <io.h>
#include <mutex>

namespace {

// A reader may be between its last look at the flag and the start of its read when a request
// comes, so cancelling it is tried again for a little while: the retry pause and how often.
constexpr DWORD kCancelRetryMs = 10;
constexpr int kCancelAttempts = 50;
// Console input records looked at in one go while waiting for typing.
constexpr DWORD kPeekedRecords = 64;

// Made once, by InstallStopSignals (or by the first event a test hands over), and kept for the
// life of the process, since the handler thread may use them at any moment.
// Auto-reset: one wake of the event loop per request.
HANDLE g_loopWake = nullptr;
// Manual-reset: signalled from the first request on, for the waits that must give up.
HANDLE g_stopRequested = nullptr;
// Manual-reset: the command has written its last line after a stop.
HANDLE g_stopFinished = nullptr;
std::once_flag g_eventsMade;
std::once_flag g_handlerInstalled;

// The thread that is reading a question's answer right now, which a stop request cancels.
std::mutex g_readerLock;
HANDLE g_reader = nullptr;

void MakeEvents()
{
    std::call_once(g_eventsMade, [] {
        g_loopWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_stopFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    });
}

// The signal each console event stands for, as the exit codes and the shells see it; 0 for
// the events that are none of ours.
int SignalFor(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return kInterruptSignal;
    case CTRL_BREAK_EVENT:
        return kTerminateSignal; // the other way to ask a console program to end
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return kHangUpSignal; // the terminal goes away
    default:
        return 0;
    }
}

void CancelQuestionRead()
{
    for (int attempt = 0; attempt < kCancelAttempts; ++attempt) {
        {
            const std::lock_guard lock(g_readerLock);
            if (g_reader == nullptr || CancelSynchronousIo(g_reader))
                return;
            if (GetLastError() != ERROR_NOT_FOUND)
                return; // nothing that can be cancelled: the read ends by itself
        }
        Sleep(kCancelRetryMs); // not in its read yet: it sees the flag, or is cancelled next time
    }
}

BOOL WINAPI OnConsoleControl(DWORD event)
{
    return WinStopSignals::TakeControlEvent(event, WinStopSignals::kCloseGraceMs, [](int exitCode) {
        // Straight away, from this thread: the main thread may be anywhere in its own end, and
        // everything worth keeping was written and flushed before the last line.
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    });
}

// While it exists, the calling thread is the one whose read a stop request cancels.
class CQuestionRead {
public:
    CQuestionRead()
    {
        HANDLE self = nullptr;
        // GetCurrentThread gives a stand-in that means "the caller" to whoever uses it; the
        // handler thread needs a real handle of this thread.
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                             0, FALSE, DUPLICATE_SAME_ACCESS))
            return;
        const std::lock_guard lock(g_readerLock);
        g_reader = self;
    }
    ~CQuestionRead()
    {
        HANDLE self = nullptr;
        {
            const std::lock_guard lock(g_readerLock);
            self = g_reader;
            g_reader = nullptr;
        }
        if (self != nullptr)
            CloseHandle(self);
    }
    CQuestionRead(const CQuestionRead&) = delete;
    CQuestionRead& operator=(const CQuestionRead&) = delete;
};

// A character typed on the console, or nothing to wait for: true. A console input handle is
// signalled by any input record (focus, mouse, window size, key releases, shift keys), and a
// read would wait for the next line regardless; records that are no typing are dropped.
bool TypingWaits(HANDLE console)
{
    INPUT_RECORD records[kPeekedRecords];
    DWORD count = 0;
    if (!PeekConsoleInputW(console, records, kPeekedRecords, &count) || count == 0)
        return true; // nothing to tell typing from: the read decides, and a stop cancels it
    for (DWORD i = 0; i < count; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar != 0)
            return true;
    }
    DWORD dropped = 0;
    ReadConsoleInputW(console, records, count, &dropped);
    return false;
}

// Waits until the user types on `console` or a stop request comes; false on a stop.
bool TypingBeforeStop(HANDLE console)
{
    for (;;) {
        if (InterruptRequested())
            return false;
        // The stop first: when both are signalled the wait names the lower index.
        const HANDLE waits[2] = {g_stopRequested, console};
        const DWORD first = g_stopRequested != nullptr ? 0 : 1;
        const DWORD woken = WaitForMultipleObjects(2 - first, waits + first, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 0 && first == 0)
            return false;
        if (woken != WAIT_OBJECT_0 + 1 - first)
            return true; // a failed wait: let the read itself report the trouble
        if (TypingWaits(console))
            return true;
    }
}

} // namespace

namespace WinStopSignals {

BOOL TakeControlEvent(DWORD event, DWORD graceMs, const std::function<void(int exitCode)>& endProgram)
{
    const int signal = SignalFor(event);
    if (signal == 0)
        return FALSE; // for the next handler, or Windows' own
    MakeEvents();
    StopSignalRecord::Count(signal);
    SetEvent(g_stopRequested);
    SetEvent(g_loopWake);
    CancelQuestionRead();
    if (signal != kHangUpSignal)
        return TRUE; // the program goes on to its safe point
    // A command that has not reached its end by now will not: its last work is done here.
    if (WaitForSingleObject(g_stopFinished, graceMs) != WAIT_OBJECT_0)
        DoWorkBeforeEndingAtOnce();
    endProgram(ExitCodeForSignal(FirstStopSignal()));
    return TRUE;
}

void ForgetRequestsForTests()
{
    MakeEvents();
    StopSignalRecord::Forget();
    ResetEvent(g_stopRequested);
    ResetEvent(g_loopWake);
    ResetEvent(g_stopFinished);
}

} // namespace WinStopSignals

void InstallStopSignals()
{
    MakeEvents();
    std::call_once(g_handlerInstalled, [] {
        // Without the handler the requests keep their default: they end the program.
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    });
}

void ConnectStopSignals(QObject* context, std::function<void()> onStopSignal)
{
    if (g_loopWake == nullptr)
        return; // not installed: a request ends the program as it always would
    auto* notifier = new QWinEventNotifier(g_loopWake, context);
    QObject::connect(notifier, &QWinEventNotifier::activated, context,
                     [onStopSignal = std::move(onStopSignal)] { onStopSignal(); });
}

bool ReadLineUnlessStopped(FILE* in, char* line, int size)
{
    const int fd = _fileno(in);
    const HANDLE input = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    // A pipe or a file has its lines there or at its end: the read simply proceeds.
    if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) && !TypingBeforeStop(input))
        return false;
    const CQuestionRead reading;
    if (InterruptRequested())
        return false;
    return std::fgets(line, size, in) != nullptr && !InterruptRequested();
}

void StopFinished()
{
    if (g_stopFinished != nullptr)
        SetEvent(g_stopFinished);
}
