// The bash completion of tarnwick-cli, run in a real bash: what it offers after each kind of
// command line. The COM numbers after --rs232 and the COM names after --usb-port come from the
// program's own port list, here a private port directory with one entry.

#include "CliProcess.h"

#include <algorithm>

namespace {

// Per bash run, in milliseconds.
constexpr int kBashTimeoutMs = 10000;

// One command line to complete and the words the completion should offer, compared after sorting.
struct SCompletionCase {
    const char* name;
    // "$HOME" here stands for the test's home directory; Complete swaps in the real path and swaps
    // it back in the results.
    QStringList words; // after the program name; the last one is the word being completed
    QStringList offered;
    // The machine's own serial ports join the private entry in the port list.
    bool machineMayAddMore = false;
};

void PrintTo(const SCompletionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliCompletion : public testing::TestWithParam<SCompletionCase> {
protected:
    // Builds the port directory under the test's config home with one entry, COM150, a link to
    // /dev/null, and an empty trace.log for the file-name completion case.
    CliCompletion()
    {
        const QString ports = m_home.ConfigHome() + QStringLiteral("/Orvane Raduvavivov/Tarnwick/ports");
        QDir().mkpath(ports);
        QFile::link(QStringLiteral("/dev/null"), ports + QStringLiteral("/COM150"));
        QFile trace(m_home.FilePath(QStringLiteral("trace.log")));
        trace.open(QIODevice::WriteOnly);
    }

    // What the completion function leaves in COMPREPLY, sorted.
    QStringList Complete(QStringList words) const
    {
        for (QString& word : words)
            word.replace(QStringLiteral("$HOME"), m_home.Path());
        QProcess bash;
        bash.setProcessEnvironment(m_home.env);
        bash.start(QStringLiteral("bash"),
                   QStringList{QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                               QStringLiteral("source \"$1\"; COMP_WORDS=(\"${@:2}\"); "
                                              "COMP_CWORD=$(($# - 2)); _tarnwick_cli; "
                                              "printf '%s\\n' \"${COMPREPLY[@]}\""),
                               QStringLiteral("bash"), QStringLiteral(COMPLETION_SCRIPT),
                               QStringLiteral(CLI_PROGRAM_PATH)} + words);
        // Closing stdin means anything the script reads gets end of file instead of blocking.
        bash.closeWriteChannel();
        // On timeout the process is killed and reaped before the failure is recorded and an empty
        // list returned.
        if (!bash.waitForFinished(kBashTimeoutMs)) {
            bash.kill();
            bash.waitForFinished();
            ADD_FAILURE() << "bash did not end";
            return {};
        }
        // With an empty COMPREPLY, printf still prints one empty line; SkipEmptyParts drops it, so
        // "nothing offered" comes back as an empty list.
        QStringList offered = QString::fromLocal8Bit(bash.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        std::sort(offered.begin(), offered.end());
        for (QString& word : offered)
            word.replace(m_home.Path(), QStringLiteral("$HOME"));
        return offered;
    }

    CCliHome m_home;
};

TEST_P(CliCompletion, OffersWhatTheCommandLineAllows)
{
    const SCompletionCase& c = GetParam();
    const QStringList offered = Complete(c.words);
    // The machine may add its own serial ports, so only the expected words are required to be
    // present.
    if (c.machineMayAddMore) {
        for (const QString& word : c.offered)
            EXPECT_TRUE(offered.contains(word)) << qPrintable(word) << " in " << qPrintable(offered.join(' '));
        return;
    }
    // Otherwise the match must be exact; both sides are sorted and compared as space-joined
    // strings so a failure shows both lists readably.
    QStringList expected = c.offered;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered.join(' ').toStdString(), expected.join(' ').toStdString());
}

// Named by each case's name. ComNameAfterEquals passes "--usb-port", "=" and "COM15" as three
// words, the way bash splits a word at '=' by default; the two PortGivenIsNotOfferedAgain cases
// expect nothing once COM150 or 150 is already given.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliCompletion,
    testing::Values(
        SCompletionCase{"Commands", {""},
                        {"ports", "detect", "download", "versions", "history", "--help", "--version"}},
        SCompletionCase{"CommandsByPrefix", {"d"}, {"detect", "download"}},
        SCompletionCase{"DownloadOptions", {"download", ""},
                        {"--all", "--usb", "--rs232", "--port", "--yes", "--no", "--verify", "--trace",
                         "--json", "--help"}},
        SCompletionCase{"DetectHasNoAnswers", {"detect", "--"},
                        {"--all", "--usb", "--rs232", "--port", "--trace", "--json", "--help"}},
        SCompletionCase{"ListsTakeJsonAndHelp", {"ports", ""}, {"--json", "--help"}},
        SCompletionCase{"HistoryOptions", {"history", ""}, {"--wide", "--port", "--model", "--json", "--help"}},
        SCompletionCase{"HistoryOptionsGivenOnce", {"history", "--port", "COM150", "--model=VK3400", "--wide", ""},
                        {"--json", "--help"}},
        SCompletionCase{"ComNamesAfterHistoryPort", {"history", "--port", ""}, {"COM150"}, true},
        SCompletionCase{"NothingAfterModel", {"history", "--model", ""}, {}},
        SCompletionCase{"JsonGivenOnce", {"versions", "--json", ""}, {"--help"}},
        SCompletionCase{"ModeGivenOnce", {"download", "--usb", ""},
                        {"--port", "--yes", "--no", "--verify", "--trace", "--json", "--help"}},
        SCompletionCase{"ModeAndAnswerGivenOnce", {"download", "--rs232=3", "--no", ""},
                        {"--all", "--port", "--verify", "--trace", "--json", "--help"}},
        SCompletionCase{"PortTakesOneLogger", {"detect", "--port", "COM150", ""},
                        {"--usb", "--rs232", "--trace", "--json", "--help"}},
        SCompletionCase{"ComNamesAfterPort", {"detect", "--usb", "--port", ""}, {"COM150"}, true},
        SCompletionCase{"VerifyGivenOnce", {"download", "--verify", "--"},
                        {"--all", "--usb", "--rs232", "--port", "--yes", "--no", "--trace", "--json",
                         "--help"}},
        SCompletionCase{"AllRefusesUsbAndTrace", {"download", "--all", ""},
                        {"--rs232", "--usb-port", "--yes", "--no", "--verify", "--json", "--help"}},
        SCompletionCase{"AllRepeatsThePorts",
                        {"detect", "--all", "--usb-port", "COM150", "--rs232", "3", ""},
                        {"--rs232", "--usb-port", "--json", "--help"}},
        SCompletionCase{"TraceRefusesAll", {"detect", "--trace", "t.log", "--json", ""},
                        {"--usb", "--rs232", "--port", "--help"}},
        SCompletionCase{"ComNumbersFromThePortList", {"detect", "--rs232", ""}, {"150"}, true},
        SCompletionCase{"ComNamesAfterUsbPort", {"download", "--all", "--usb-port", ""}, {"COM150"},
                        true},
        SCompletionCase{"ComNameAfterEquals", {"detect", "--all", "--usb-port", "=", "COM15"}, {"COM150"},
                        true},
        // Nothing else starts with 150: the COM numbers end at 255.
        SCompletionCase{"UsbPortGivenIsNotOfferedAgain",
                        {"download", "--all", "--usb-port=com150", "--usb-port", "COM150"}, {}},
        SCompletionCase{"Rs232PortGivenIsNotOfferedAgain",
                        {"download", "--all", "--rs232", "150", "--rs232", "150"}, {}},
        SCompletionCase{"FileAfterTrace", {"detect", "--trace", "$HOME/tr"}, {"$HOME/trace.log"}},
        SCompletionCase{"UnknownCommandOffersNothing", {"flash", ""}, {}}),
    [](const testing::TestParamInfo<SCompletionCase>& info) { return std::string(info.param.name); });

} // namespace
