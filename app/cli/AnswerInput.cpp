/*
 * Reads lines until one says y, yes, n or no, in any letter case and with any surrounding space,
 * so " Yes " counts; end of input or a stop writes a line break and answers No.
 */
#include "app/cli/AnswerInput.h"

#include "app/cli/StopSignals.h"

namespace {

// Longest answer line taken from the user; the rest of a longer line is skipped.
constexpr int kAnswerLineBytes = 64;

} // namespace

bool ReadYesNoAnswer(FILE* in, const std::function<void(const QString&)>& write)
{
    char line[kAnswerLineBytes];
    for (;;) {
        if (!ReadLineUnlessStopped(in, line, sizeof line)) {
            write(QStringLiteral("\n"));
            std::clearerr(in);
            return false;
        }
        QString answer = QString::fromUtf8(line);
        // Without a newline the line was cut short, so its rest is read away rather than taken as
        // the next answer.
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
