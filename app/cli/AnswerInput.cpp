#include "app/cli/AnswerInput.h"

#include "app/cli/StopSignals.h"

#include <cerrno>
#include <poll.h>

namespace {

// Longest answer line taken from the user; the rest of a longer line is skipped.
constexpr int kAnswerLineBytes = 64;

// Input can be read: false once a stop signal has come.
bool AnswerArrives(FILE* in)
{
    // The question is asked on the engine's thread while the stop signals may go to another:
    // wait for a line or for the first stop signal, whichever comes first.
    const int input = ::fileno(in);
    if (input < 0)
        return !InterruptRequested(); // a stream in memory: its lines are there already
    pollfd waits[2] = {{input, POLLIN, 0}, {StopRequestedFd(), POLLIN, 0}};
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

bool ReadYesNoAnswer(FILE* in, const std::function<void(const QString&)>& write)
{
    char line[kAnswerLineBytes];
    for (;;) {
        if (!AnswerArrives(in) || !std::fgets(line, sizeof line, in)) {
            write(QStringLiteral("\n"));
            std::clearerr(in);
            return false;
        }
        QString answer = QString::fromLocal8Bit(line);
        if (!answer.endsWith(QLatin1Char('\n'))) {
            int ch = 0;
            while ((ch = std::fgetc(in)) != EOF && ch != '\n') {
            }
        }
        answer = answer.trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return true;
        if (answer == QLatin1String("n") || answer == QLatin1String("no"))
            return false;
        write(QStringLiteral("Please answer y or n: "));
    }
}
