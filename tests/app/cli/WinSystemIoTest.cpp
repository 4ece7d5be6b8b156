// The Windows side of the terminal's streams: what reaches a pipe or a file, what a console
// shows, and which streams count as terminals.

#include "app/cli/CliCommands.h"
#include "app/cli/SystemIo.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

const QString kText = QStringLiteral("Firmware gr\u00fc\u00df \u2713 \U0001F50C\nnext line");

// A pipe the program writes into, as standard output redirected by a script would be.
class COutputPipe {
public:
    COutputPipe()
    {
        HANDLE writeEnd = nullptr;
        CreatePipe(&m_readEnd, &writeEnd, nullptr, 0);
        stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_TEXT), "w");
    }
    ~COutputPipe()
    {
        if (stream)
            std::fclose(stream);
        CloseHandle(m_readEnd);
    }
    QByteArray ReadAll()
    {
        std::fclose(stream); // the end of the data
        stream = nullptr;
        QByteArray bytes;
        char buffer[256];
        DWORD got = 0;
        while (ReadFile(m_readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes.append(buffer, got);
        return bytes;
    }

    FILE* stream = nullptr;

private:
    HANDLE m_readEnd = nullptr;
};

QByteArray AsWritten(const QString& text)
{
    return text.toUtf8().replace("\n", "\r\n");
}

TEST(WinSystemIo, PipesGetUtf8WithTheLineEndsOfTextMode)
{
    for (const bool straight : {false, true}) {
        COutputPipe out;
        if (straight)
            WriteStraightToOutput(out.stream, kText);
        else
            WriteText(out.stream, kText);
        EXPECT_EQ(out.ReadAll(), AsWritten(kText)) << (straight ? "straight" : "through the stream");
    }
}

TEST(WinSystemIo, StraightLineFollowsWhatTheStreamHadWritten)
{
    COutputPipe out;
    WriteText(out.stream, QStringLiteral("40%"));
    WriteStraightToOutput(out.stream, QStringLiteral("\nStopped.\n"));
    EXPECT_EQ(out.ReadAll(), QByteArray("40%\r\nStopped.\r\n"));
}

TEST(WinSystemIo, PipesAndTheNullDeviceAreNoTerminals)
{
    COutputPipe out;
    FILE* nullDevice = std::fopen("NUL", "w+");
    ASSERT_NE(nullDevice, nullptr);
    // The null device is a character device, which the C runtime's _isatty takes for a terminal.
    for (FILE* stream : {out.stream, nullDevice}) {
        EXPECT_FALSE(IsTerminalInput(stream));
        EXPECT_FALSE(IsTerminalOutput(stream));
    }
    std::fclose(nullDevice);
}

struct SColourCase {
    const char* name;
    bool outIsTerminal;
    const char* term;    // nullptr: unset
    const char* noColor; // nullptr: unset
    bool wanted;
};

class WinColourWish : public testing::TestWithParam<SColourCase> {};

TEST_P(WinColourWish, ConsoleNeedsNoTerminalNameButKeepsTheOptOuts)
{
    const SColourCase& c = GetParam();
    const auto setOrUnset = [](const char* name, const char* value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    setOrUnset("TERM", c.term);
    setOrUnset("NO_COLOR", c.noColor);
    EXPECT_EQ(StatusColourWanted(c.outIsTerminal), c.wanted);
    qunsetenv("TERM");
    qunsetenv("NO_COLOR");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, WinColourWish,
    testing::Values(SColourCase{"ConsoleWithoutTerm", true, nullptr, nullptr, true},
                    SColourCase{"NotATerminal", false, nullptr, nullptr, false},
                    SColourCase{"NoColor", true, nullptr, "1", false},
                    SColourCase{"DumbTerminal", true, "dumb", nullptr, false}),
    [](const testing::TestParamInfo<SColourCase>& info) { return std::string(info.param.name); });

// A console of the test's own, whose screen can be read back.
class CTestScreen {
public:
    CTestScreen()
    {
        FreeConsole();
        if (!AllocConsole())
            return;
        m_screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_screen == INVALID_HANDLE_VALUE || !GetConsoleMode(m_screen, &m_mode))
            return;
        stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(m_screen), _O_WRONLY | _O_TEXT), "w");
    }
    ~CTestScreen()
    {
        if (stream)
            std::fclose(stream);
        FreeConsole();
    }
    bool Usable() const { return stream != nullptr; }
    bool TakeEscapeCodes(bool take)
    {
        const DWORD mode = take ? m_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING
                                : m_mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        return SetConsoleMode(m_screen, mode) != 0;
    }
    QString Row(SHORT row, int length)
    {
        std::wstring shown(static_cast<size_t>(length), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(m_screen, shown.data(), static_cast<DWORD>(length), COORD{0, row}, &read);
        return QString::fromWCharArray(shown.data(), static_cast<qsizetype>(read));
    }

    FILE* stream = nullptr;

private:
    HANDLE m_screen = INVALID_HANDLE_VALUE;
    DWORD m_mode = 0;
};

TEST(WinSystemIo, ConsoleShowsEveryCharacterWhateverItsCodePage)
{
    CTestScreen screen;
    if (!screen.Usable())
        GTEST_SKIP() << "no console can be made here (Wine makes one only on an X display)";
    const QString line = QStringLiteral("Firmware gr\u00fc\u00df \u2713");
    WriteText(screen.stream, line + QStringLiteral("\nnext"));
    EXPECT_EQ(screen.Row(0, line.size()), line);
    EXPECT_EQ(screen.Row(1, 4), QStringLiteral("next"));
}

TEST(WinSystemIo, ConsoleIsATerminalForColourOnlyWhenItTakesEscapeCodes)
{
    CTestScreen screen;
    if (!screen.Usable())
        GTEST_SKIP() << "no console can be made here (Wine makes one only on an X display)";
    ASSERT_TRUE(screen.TakeEscapeCodes(false));
    EXPECT_FALSE(IsTerminalOutput(screen.stream));
    if (!screen.TakeEscapeCodes(true))
        GTEST_SKIP() << "this console takes no escape codes at all";
    EXPECT_TRUE(IsTerminalOutput(screen.stream));
}

} // namespace
