// The Windows side of the stop requests, with the test in Windows' place: it hands the console
// control handler its events itself, as Windows does on a thread of its own.

#include "app/cli/AnswerInput.h"
#include "app/cli/StopSignals.h"
#include "app/cli/WinStopSignals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <io.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough for a handler, a wait or a read that should still be running to have ended if it
// were not; short enough to keep the tests quick.
constexpr auto kStillRunningAfter = 300ms;
// A woken wait, a cancelled read or an ended hold is over well within this.
constexpr auto kEndsWithin = 2s;
constexpr int kLoopDeadlineMs = 5000;
// A hold that nothing ends: far above every wait of the test.
constexpr DWORD kUnendingGraceMs = 60000;
constexpr DWORD kShortGraceMs = 300;

// Hands `event` to the handler on a thread of its own, as Windows does, and records whether and
// with what exit code the handler ended the program.
class CControlEvent {
public:
    CControlEvent(DWORD event, DWORD graceMs)
    {
        m_handled = std::async(std::launch::async, [this, event, graceMs] {
            return WinStopSignals::TakeControlEvent(event, graceMs, [this](int exitCode) {
                m_exitCode = exitCode;
                ++m_ends;
            });
        });
    }
    // A handler still holding on (a test that failed half-way) lets go rather than hang the test.
    ~CControlEvent() { StopFinished(); }
    CControlEvent(const CControlEvent&) = delete;
    CControlEvent& operator=(const CControlEvent&) = delete;

    bool ReturnsWithin(std::chrono::milliseconds limit)
    {
        return m_handled.wait_for(limit) == std::future_status::ready;
    }
    BOOL Result() { return m_handled.get(); }
    int Ends() const { return m_ends; }
    int ExitCode() const { return m_exitCode; }

private:
    std::atomic<int> m_exitCode{-1};
    std::atomic<int> m_ends{0};
    std::future<BOOL> m_handled;
};

class WinStopSignalsTest : public testing::Test {
protected:
    void SetUp() override { WinStopSignals::ForgetRequestsForTests(); }
    void TearDown() override { WinStopSignals::ForgetRequestsForTests(); }
};

struct SControlCase {
    const char* name;
    DWORD event;
    int exitCode;
    // Windows ends the program when the handler returns: it waits for the last line first.
    bool holdsForLastLine;
};

class ConsoleEvents : public WinStopSignalsTest, public testing::WithParamInterface<SControlCase> {};

TEST_P(ConsoleEvents, StopTheCommandWithTheExitCodeOfTheirSignal)
{
    const SControlCase& c = GetParam();
    CControlEvent handler(c.event, kUnendingGraceMs);
    if (!c.holdsForLastLine) {
        ASSERT_TRUE(handler.ReturnsWithin(kEndsWithin));
        EXPECT_EQ(handler.Result(), TRUE);
        EXPECT_EQ(handler.Ends(), 0) << "the program goes on to its safe point";
    } else {
        EXPECT_FALSE(handler.ReturnsWithin(kStillRunningAfter))
            << "returning would let Windows end the program before its last line";
        StopFinished();
        ASSERT_TRUE(handler.ReturnsWithin(kEndsWithin));
        EXPECT_EQ(handler.Result(), TRUE);
        EXPECT_EQ(handler.Ends(), 1);
        EXPECT_EQ(handler.ExitCode(), c.exitCode);
    }
    EXPECT_TRUE(InterruptRequested());
    EXPECT_EQ(StopSignalCount(), 1);
    EXPECT_EQ(ExitCodeForSignal(FirstStopSignal()), c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ConsoleEvents,
    testing::Values(SControlCase{"CtrlC", CTRL_C_EVENT, 130, false},
                    SControlCase{"CtrlBreak", CTRL_BREAK_EVENT, 143, false},
                    SControlCase{"ConsoleClosed", CTRL_CLOSE_EVENT, 129, true},
                    SControlCase{"LogOff", CTRL_LOGOFF_EVENT, 129, true},
                    SControlCase{"Shutdown", CTRL_SHUTDOWN_EVENT, 129, true}),
    [](const testing::TestParamInfo<SControlCase>& info) { return std::string(info.param.name); });

TEST_F(WinStopSignalsTest, ClosingConsoleEndsTheProgramItselfWhenTheLastLineIsLate)
{
    QElapsedTimer elapsed;
    elapsed.start();
    CControlEvent handler(CTRL_CLOSE_EVENT, kShortGraceMs);
    ASSERT_TRUE(handler.ReturnsWithin(kEndsWithin));
    EXPECT_GE(elapsed.elapsed(), static_cast<qint64>(kShortGraceMs) - 20); // timer granularity
    EXPECT_EQ(handler.Ends(), 1);
    EXPECT_EQ(handler.ExitCode(), 129);
}

// The command's last work (its service record line) is done before a closing console ends the
// program, if the command did not come to its end within the grace; a command that did has
// done it already.
TEST_F(WinStopSignalsTest, ClosingConsoleDoesTheCommandsLastWorkOnlyWhenItIsLate)
{
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late ? "late" : "in time");
        WinStopSignals::ForgetRequestsForTests();
        std::atomic<int> endsSeenByWork{-1};
        std::atomic<CControlEvent*> running{nullptr};
        std::unique_ptr<CControlEvent> handler;
        {
            const CWorkBeforeEndingAtOnce work([&] {
                const CControlEvent* event = running.load();
                endsSeenByWork = event ? event->Ends() : -2;
            });
            handler = std::make_unique<CControlEvent>(CTRL_CLOSE_EVENT, late ? kShortGraceMs : kUnendingGraceMs);
            running = handler.get();
            if (!late) {
                EXPECT_FALSE(handler->ReturnsWithin(kStillRunningAfter));
                StopFinished();
            }
            ASSERT_TRUE(handler->ReturnsWithin(kEndsWithin));
        }
        EXPECT_EQ(handler->Ends(), 1);
        EXPECT_EQ(endsSeenByWork, late ? 0 : -1) << "done before the program ends, and only when late";
    }
}

TEST_F(WinStopSignalsTest, ConsoleClosedWhileStoppingKeepsTheFirstRequestsExitCode)
{
    CControlEvent interrupt(CTRL_C_EVENT, kUnendingGraceMs);
    ASSERT_TRUE(interrupt.ReturnsWithin(kEndsWithin));
    CControlEvent close(CTRL_CLOSE_EVENT, kUnendingGraceMs);
    StopFinished();
    ASSERT_TRUE(close.ReturnsWithin(kEndsWithin));
    EXPECT_EQ(StopSignalCount(), 2);
    EXPECT_EQ(close.ExitCode(), 130);
}

TEST_F(WinStopSignalsTest, OtherEventsAreLeftToTheNextHandler)
{
    constexpr DWORD kNotAControlEvent = 7;
    CControlEvent handler(kNotAControlEvent, kUnendingGraceMs);
    ASSERT_TRUE(handler.ReturnsWithin(kEndsWithin));
    EXPECT_EQ(handler.Result(), FALSE);
    EXPECT_FALSE(InterruptRequested());
    EXPECT_EQ(StopSignalCount(), 0);
}

TEST_F(WinStopSignalsTest, EveryRequestWakesTheEventLoop)
{
    InstallStopSignals();
    QEventLoop loop;
    std::vector<int> countsSeen;
    ConnectStopSignals(&loop, [&] {
        countsSeen.push_back(StopSignalCount());
        loop.quit();
    });
    QTimer::singleShot(kLoopDeadlineMs, &loop, &QEventLoop::quit);
    for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        CControlEvent handler(event, kUnendingGraceMs);
        QElapsedTimer elapsed;
        elapsed.start();
        loop.exec();
        EXPECT_LT(elapsed.elapsed(), kLoopDeadlineMs) << "the loop was not woken";
        ASSERT_TRUE(handler.ReturnsWithin(kEndsWithin));
    }
    EXPECT_EQ(countsSeen, (std::vector<int>{1, 2}));
}

// A pipe as standard input would be: what is written to it is what the program reads.
class CInputPipe {
public:
    CInputPipe()
    {
        HANDLE readEnd = nullptr;
        CreatePipe(&readEnd, &m_writeEnd, nullptr, 0);
        stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY | _O_TEXT), "r");
    }
    ~CInputPipe()
    {
        EndInput();
        std::fclose(stream);
    }
    // The end of the input, which also ends a read still waiting.
    void EndInput()
    {
        if (m_writeEnd != nullptr)
            CloseHandle(m_writeEnd);
        m_writeEnd = nullptr;
    }
    void Write(const std::string& text)
    {
        DWORD written = 0;
        WriteFile(m_writeEnd, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    DWORD BytesWaiting()
    {
        DWORD available = 0;
        PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), nullptr, 0, nullptr,
                      &available, nullptr);
        return available;
    }

    FILE* stream = nullptr;

private:
    HANDLE m_writeEnd = nullptr;
};

std::future<bool> AskInBackground(FILE* in)
{
    return std::async(std::launch::async, [in] {
        return ReadYesNoAnswer(in, [](const QString&) {});
    });
}

TEST_F(WinStopSignalsTest, QuestionWaitingForInputIsAnsweredNoOnAStop)
{
    CInputPipe input;
    std::future<bool> answer = AskInBackground(input.stream);
    ASSERT_EQ(answer.wait_for(kStillRunningAfter), std::future_status::timeout);
    CControlEvent handler(CTRL_BREAK_EVENT, kUnendingGraceMs);
    const bool cancelled = answer.wait_for(kEndsWithin) == std::future_status::ready;
    if (!cancelled)
        input.EndInput(); // so that the test fails instead of waiting for the read for ever
    ASSERT_TRUE(cancelled) << "the read was not cancelled";
    EXPECT_FALSE(answer.get());
    EXPECT_TRUE(handler.ReturnsWithin(kEndsWithin));
}

TEST_F(WinStopSignalsTest, QuestionAfterAStopIsNoWithoutReadingTheAnswer)
{
    CInputPipe input;
    input.Write("y\n");
    CControlEvent handler(CTRL_C_EVENT, kUnendingGraceMs);
    ASSERT_TRUE(handler.ReturnsWithin(kEndsWithin));
    EXPECT_FALSE(ReadYesNoAnswer(input.stream, [](const QString&) {}));
    EXPECT_EQ(input.BytesWaiting(), 2u);
}

TEST_F(WinStopSignalsTest, AnswerFromAPipeIsReadWithoutAStop)
{
    CInputPipe input;
    input.Write("maybe\nYes\n");
    std::future<bool> answer = AskInBackground(input.stream);
    ASSERT_EQ(answer.wait_for(kEndsWithin), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

// A console of the test's own, typed into by writing input records, as a user's keys arrive.
class CTestConsole {
public:
    CTestConsole()
    {
        FreeConsole();
        if (!AllocConsole())
            return;
        m_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        if (m_input == INVALID_HANDLE_VALUE || !GetConsoleMode(m_input, &mode))
            return;
        stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(m_input), _O_RDONLY | _O_TEXT), "r");
        // As the terminal surface reads a terminal.
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    ~CTestConsole()
    {
        if (stream)
            std::fclose(stream);
        FreeConsole();
    }
    bool Usable() const { return stream != nullptr; }

    void Type(const std::wstring& keys)
    {
        for (const wchar_t key : keys) {
            const WORD virtualKey = key == L'\r' ? VK_RETURN : 0;
            Put(KeyRecord(key, virtualKey, TRUE));
            Put(KeyRecord(key, virtualKey, FALSE));
        }
    }
    // Input records that are no typing: a focus change, a shift key, a key release.
    void Fidget()
    {
        INPUT_RECORD focus{};
        focus.EventType = FOCUS_EVENT;
        focus.Event.FocusEvent.bSetFocus = TRUE;
        Put(focus);
        Put(KeyRecord(0, VK_SHIFT, TRUE));
        Put(KeyRecord(0, VK_SHIFT, FALSE));
        Put(KeyRecord(L'x', 'X', FALSE));
    }

    FILE* stream = nullptr;

private:
    static INPUT_RECORD KeyRecord(wchar_t ch, WORD virtualKey, BOOL down)
    {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = down;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
        record.Event.KeyEvent.uChar.UnicodeChar = ch;
        return record;
    }
    void Put(const INPUT_RECORD& record)
    {
        DWORD written = 0;
        WriteConsoleInputW(m_input, &record, 1, &written);
    }

    HANDLE m_input = INVALID_HANDLE_VALUE;
};

struct SConsoleCase {
    const char* name;
    const wchar_t* typed;
    bool fidget;
    bool stop;
    bool expected;
};

class ConsoleQuestions : public WinStopSignalsTest,
                         public testing::WithParamInterface<SConsoleCase> {};

TEST_P(ConsoleQuestions, TakeTheTypedLineOrGiveUpOnAStop)
{
    const SConsoleCase& c = GetParam();
    CTestConsole console;
    if (!console.Usable())
        GTEST_SKIP() << "no console can be made here (Wine makes one only on an X display)";
    if (c.fidget)
        console.Fidget();
    console.Type(c.typed);
    std::future<bool> answer = AskInBackground(console.stream);
    if (c.stop) {
        ASSERT_EQ(answer.wait_for(kStillRunningAfter), std::future_status::timeout)
            << "answered before a line was there";
        CControlEvent handler(CTRL_C_EVENT, kUnendingGraceMs);
        EXPECT_TRUE(handler.ReturnsWithin(kEndsWithin));
    }
    const bool answered = answer.wait_for(kEndsWithin) == std::future_status::ready;
    if (!answered)
        console.Type(L"\r"); // so that the test fails instead of waiting for the read for ever
    ASSERT_TRUE(answered) << "the read was not cancelled";
    EXPECT_EQ(answer.get(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ConsoleQuestions,
    testing::Values(SConsoleCase{"TypedLine", L"y\r", false, false, true},
                    SConsoleCase{"TypedLineAfterOtherInput", L"n\r", true, false, false},
                    SConsoleCase{"NothingTyped", L"", false, true, false},
                    SConsoleCase{"OnlyInputThatIsNoTyping", L"", true, true, false},
                    SConsoleCase{"LineNotEnded", L"y", true, true, false}),
    [](const testing::TestParamInfo<SConsoleCase>& info) { return std::string(info.param.name); });

} // namespace
