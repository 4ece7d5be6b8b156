/*
 * Tests CTerminalSurface, the terminal front end that prints status texts, the model, progress
 * lines and yes/no questions to standard output and reads answers from standard input.
 * CTerminalFixture keeps both streams in memory through open_memstream and fmemopen, and sets for
 * each whether it counts as a terminal. Parameterised cases cover three things: the colour of a
 * status by its kind, when StatusColourWanted allows colour from TERM and NO_COLOR, and how
 * AskYesNo takes its answer from the EAnswerPolicy or from typed lines.
 */
#include "app/cli/CliCommands.h"
#include "app/cli/TerminalSurface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QString kReloadStatus =
    QStringLiteral("Current firmware 1.21 detected.\nUpgrade not required.");
const QString kReloadQuestion = QStringLiteral("Do you want to reload the firmware?");

// Standard output into memory and standard input from a fixed text.
class CTerminalFixture {
public:
    // The input is copied into m_input first, because fmemopen reads straight from that buffer for
    // as long as the fixture lives.
    explicit CTerminalFixture(const char* input, bool inIsTerminal = true, bool outIsTerminal = false)
        : m_input(input)
    {
        // open_memstream grows m_outBuffer as text is written. Its pointer and size are current
        // only after a flush, which Output does.
        m_out = open_memstream(&m_outBuffer, &m_outSize);
        m_in = fmemopen(m_input.data(), m_input.size(), "r");
        // The brace order follows SStreams: output, input, then the output and input terminal
        // flags.
        streams = {m_out, m_in, outIsTerminal, inIsTerminal};
    }
    ~CTerminalFixture()
    {
        std::fclose(m_in);
        std::fclose(m_out);
        // The buffer is freed only after fclose, which is what last updates it.
        std::free(m_outBuffer);
    }
    QString Output()
    {
        std::fflush(m_out);
        return QString::fromLocal8Bit(m_outBuffer, static_cast<qsizetype>(m_outSize));
    }

    CTerminalSurface::SStreams streams;

private:
    std::string m_input;
    FILE* m_out = nullptr;
    FILE* m_in = nullptr;
    char* m_outBuffer = nullptr;
    size_t m_outSize = 0;
};

TEST(TerminalSurface, PrintsStatusTextsAsTheyStand)
{
    CTerminalFixture terminal("");
    CTerminalSurface surface(terminal.streams, EAnswerPolicy::Ask);
    // "- - -" as the model prints no model line; the model line appears only once a real model is
    // set, and it follows the status printed before it.
    surface.SetModelText(QStringLiteral("- - -"));
    surface.SetStatusText(QStringLiteral("Communicating with the logger"));
    surface.SetModelText(QStringLiteral("VK3550"));
    // A status with a CR LF inside is printed as it stands, followed by one newline.
    surface.SetStatusText(QStringLiteral("Firmware update failed.\r\nVK3100 is not responding."));
    EXPECT_EQ(terminal.Output(),
              QStringLiteral("Communicating with the logger\nModel: VK3550\n"
                             "Firmware update failed.\r\nVK3100 is not responding.\n"));
}

struct SColourCase {
    const char* name;
    bool colour;
    EStatusKind kind;
    const char* prefix; // before each status line; empty: none, and no reset after it
};

class StatusColours : public testing::TestWithParam<SColourCase> {};

TEST_P(StatusColours, FollowTheKindOnlyWhereColourIsWanted)
{
    const SColourCase& c = GetParam();
    CTerminalFixture terminal("");
    CTerminalSurface::SStreams streams = terminal.streams;
    // Colour is decided by the caller through the streams; the surface only follows the flag.
    streams.colour = c.colour;
    CTerminalSurface surface(streams, EAnswerPolicy::Ask);
    // The kind set here colours every status after it. Working stays plain even with colour on.
    surface.SetStatusKind(c.kind);
    surface.SetStatusText(QStringLiteral("Bootloader not responding."));
    surface.SetStatusText(QStringLiteral("Initializing bootloader...")); // keeps the kind before it
    // A path from outside brings no code of its own; the colour's codes are the only ones.
    surface.SetStatusText(QStringLiteral("Not a serial device: /t/evil\x1b]2;X\x07\u009b2J."));
    const QString prefix = QString::fromLatin1(c.prefix);
    // The reset code follows each coloured line and is left out where no colour code was written.
    const QString reset = prefix.isEmpty() ? QString() : QStringLiteral("\x1b[0m");
    // In the third line ESC, BEL and the C1 character U+009B are removed, while the printable
    // characters around them stay.
    EXPECT_EQ(terminal.Output(), prefix + QStringLiteral("Bootloader not responding.") + reset + "\n" +
                                     prefix + QStringLiteral("Initializing bootloader...") + reset + "\n" +
                                     prefix + QStringLiteral("Not a serial device: /t/evil]2;X2J.") + reset + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, StatusColours,
    testing::Values(SColourCase{"NotWantedStaysPlain", false, EStatusKind::Failure, ""},
                    SColourCase{"WorkingIsPlain", true, EStatusKind::Working, ""},
                    SColourCase{"SuccessIsGreen", true, EStatusKind::Success, "\x1b[32m"},
                    SColourCase{"FailureIsRed", true, EStatusKind::Failure, "\x1b[31m"},
                    SColourCase{"ImageErrorIsRed", true, EStatusKind::ImageError, "\x1b[31m"},
                    SColourCase{"AttentionIsYellow", true, EStatusKind::Attention, "\x1b[33m"}),
    [](const testing::TestParamInfo<SColourCase>& info) { return std::string(info.param.name); });

struct SColourWishCase {
    const char* name;
    bool outIsTerminal;
    const char* term;    // nullptr: unset
    const char* noColor; // nullptr: unset
    bool wanted;
};

class ColourWish : public testing::TestWithParam<SColourWishCase> {};

TEST_P(ColourWish, OnlyOnATerminalThatTakesItAndWithoutNoColor)
{
    const SColourWishCase& c = GetParam();
    // TERM is put back afterwards, set or unset as it was, and NO_COLOR ends unset.
    const QByteArray savedTerm = qgetenv("TERM");
    const bool termWasSet = qEnvironmentVariableIsSet("TERM");
    const auto setOrUnset = [](const char* name, const char* value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    setOrUnset("TERM", c.term);
    setOrUnset("NO_COLOR", c.noColor);
    // Across these cases colour is wanted only when output is a terminal, TERM is set and not
    // dumb, and NO_COLOR is unset or empty.
    EXPECT_EQ(StatusColourWanted(c.outIsTerminal), c.wanted);
    setOrUnset("TERM", termWasSet ? savedTerm.constData() : nullptr);
    qunsetenv("NO_COLOR");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ColourWish,
    testing::Values(SColourWishCase{"Terminal", true, "xterm-256color", nullptr, true},
                    SColourWishCase{"Pipe", false, "xterm-256color", nullptr, false},
                    SColourWishCase{"NoColor", true, "xterm-256color", "1", false},
                    SColourWishCase{"EmptyNoColorDoesNotCount", true, "xterm-256color", "", true},
                    SColourWishCase{"DumbTerminal", true, "dumb", nullptr, false},
                    SColourWishCase{"NoTermSet", true, nullptr, nullptr, false}),
    [](const testing::TestParamInfo<SColourWishCase>& info) { return std::string(info.param.name); });

struct SAnswerCase {
    const char* name;
    EAnswerPolicy policy;
    bool inIsTerminal;
    const char* input;
    bool expected;
    const char* outputEnd; // what follows the question
};

class Answers : public testing::TestWithParam<SAnswerCase> {};

TEST_P(Answers, ComeFromThePolicyOrTheTerminal)
{
    const SAnswerCase& c = GetParam();
    // The input counts as a terminal only when inIsTerminal is set; the output is never a terminal
    // here.
    CTerminalFixture terminal(c.input, c.inIsTerminal);
    CTerminalSurface surface(terminal.streams, c.policy);
    // The same text is passed as the status and as the question's status, and the expected output
    // has it once.
    surface.SetStatusText(kReloadStatus);
    EXPECT_EQ(surface.AskYesNo(kReloadStatus, kReloadQuestion), c.expected);
    // The status is printed once; the question follows it.
    EXPECT_EQ(terminal.Output(), kReloadStatus + QStringLiteral("\nDo you want to reload the firmware?") +
                                     QString::fromLatin1(c.outputEnd));
}

// With Yes or No as the policy, that answer is printed after the prompt and nothing is read, not
// even a typed y. Ask with no terminal answers No and says why. A typed answer is trimmed and its
// case does not matter, so "  YES " is Yes. Other text brings one reminder and another read, and
// end of input is No and ends the line.
INSTANTIATE_TEST_SUITE_P(
    Cli, Answers,
    testing::Values(
        SAnswerCase{"FlagYes", EAnswerPolicy::Yes, false, "", true, " [y/n] y\n"},
        SAnswerCase{"FlagNoBeatsATypedYes", EAnswerPolicy::No, true, "y\n", false, " [y/n] n\n"},
        SAnswerCase{"NoTerminalIsNo", EAnswerPolicy::Ask, false, "y\n", false,
                    " [y/n] n (no terminal to ask; --yes answers Yes)\n"},
        SAnswerCase{"TypedYes", EAnswerPolicy::Ask, true, "  YES \n", true, " [y/n] "},
        SAnswerCase{"TypedNo", EAnswerPolicy::Ask, true, "n\n", false, " [y/n] "},
        SAnswerCase{"AskedAgainAfterOtherText", EAnswerPolicy::Ask, true, "maybe\ny\n", true,
                    " [y/n] Please answer y or n: "},
        SAnswerCase{"EndOfInputIsNo", EAnswerPolicy::Ask, true, "", false, " [y/n] \n"}),
    [](const testing::TestParamInfo<SAnswerCase>& info) { return std::string(info.param.name); });

TEST(TerminalSurface, OverlongAnswerLineIsSkippedWhole)
{
    // The tail of a long line must not be read as a second answer.
    const std::string input = std::string(200, 'y') + "\nn\n";
    CTerminalFixture terminal(input.c_str());
    CTerminalSurface surface(terminal.streams, EAnswerPolicy::Ask);
    // One reminder means the whole 200-character line was dropped before the n on the next line
    // answered No; a second reminder would mean its tail had been read as another answer.
    EXPECT_FALSE(surface.AskYesNo(QString(), QStringLiteral("Reload?")));
    EXPECT_EQ(terminal.Output().count(QStringLiteral("Please answer y or n")), 1);
}

TEST(TerminalSurface, PortEditHoldsTheGivenNumberWithinRange)
{
    CTerminalFixture terminal("");
    CTerminalSurface surface(terminal.streams, EAnswerPolicy::Ask);
    int port = 0;
    // 12 lies within 1 to 255, so it is handed out as it is.
    surface.portInEdit = 12;
    EXPECT_TRUE(surface.PullPortNumber(port));
    EXPECT_EQ(port, 12);
    surface.portInEdit = 0; // a settings file without a port number
    // 0 lies outside 1 to 255, so PullPortNumber fails and prints the range it asks for.
    EXPECT_FALSE(surface.PullPortNumber(port));
    EXPECT_EQ(terminal.Output(), QStringLiteral("Please enter an integer between 1 and 255.\n"));
}

TEST(TerminalSurface, ProgressLineEndsBeforeTheNextStatus)
{
    // The output is a terminal here, so progress is redrawn in place on one line.
    CTerminalFixture terminal("", false, true);
    CTerminalSurface surface(terminal.streams, EAnswerPolicy::Ask);
    STransferFigures figures{true, 0, 1000, 0};
    // The surface takes its figures from this callback. The last progress line uses the figures
    // current when the status arrives: 1000 bytes in 2000 ms, or 0.5 kB/s.
    surface.transferFigures = [&figures] { return figures; };
    surface.SetProgress(0);
    figures.bytesSent = 500;
    figures.elapsedMs = 1000;
    surface.SetProgress(50);
    figures = {false, 1000, 1000, 2000}; // the last frame accepted, the transfer over
    // A status ends the progress line first: the line is redrawn at 100% and ended with a newline
    // before the status text.
    surface.SetStatusText(QStringLiteral("Logger firmware updated to version 1.21"));
    // ShowInformation with the text already shown as the status prints nothing more, but
    // LastInformation still keeps it.
    surface.ShowInformation(QStringLiteral("Logger firmware updated to version 1.21"));
    surface.SetProgress(0); // the port closing resets the bar: nothing to draw
    EXPECT_EQ(terminal.Output(),
              QStringLiteral("\r  0%  0 / 1000 bytes  -- kB/s  -:-- left\x1b[K"
                             "\r 50%  500 / 1000 bytes  0.5 kB/s  0:01 left\x1b[K"
                             "\r100%  1000 / 1000 bytes  0.5 kB/s  0:00 left\x1b[K\n"
                             "Logger firmware updated to version 1.21\n"));
    EXPECT_EQ(surface.LastInformation(), QStringLiteral("Logger firmware updated to version 1.21"));
}

} // namespace
