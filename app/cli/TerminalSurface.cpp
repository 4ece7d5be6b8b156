#include "app/cli/TerminalSurface.h"

#include "app/cli/StopSignals.h"

#include <cerrno>
#include <poll.h>

namespace {
// What the model box shows while no logger is identified.
const char* const kNoModelText = "- - -";
// Longest answer line taken from the user; the rest of a longer line is skipped.
constexpr int kAnswerLineBytes = 64;
} // namespace

CTerminalSurface::CTerminalSurface(const SStreams& streams, EAnswerPolicy answers)
    : m_streams(streams), m_answers(answers), m_progress(streams.outIsTerminal)
{
    // Answers are waited for on the descriptor: a line the stream had already buffered would
    // not wake that wait, so the stream buffers nothing.
    if (streams.inIsTerminal)
        std::setvbuf(streams.in, nullptr, _IONBF, 0);
}

void CTerminalSurface::Write(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_streams.out);
    std::fflush(m_streams.out);
}

void CTerminalSurface::EndProgress()
{
    const STransferFigures figures = transferFigures ? transferFigures() : STransferFigures{};
    const QString text = m_progress.Finish(figures);
    if (!text.isEmpty())
        Write(text);
}

void CTerminalSurface::PrintLine(const QString& text)
{
    EndProgress();
    Write(text + QLatin1Char('\n'));
}

void CTerminalSurface::SetStatusText(const QString& text)
{
    m_strLastStatus = text;
    PrintLine(text);
}

void CTerminalSurface::SetModelText(const QString& text)
{
    if (text != QLatin1String(kNoModelText))
        PrintLine(QStringLiteral("Model: ") + text);
}

void CTerminalSurface::SetProgress(int)
{
    if (!transferFigures)
        return;
    const STransferFigures figures = transferFigures();
    if (!figures.active)
        return; // the bar going back to 0 when the port closes
    const QString text = m_progress.Update(figures);
    if (!text.isEmpty())
        Write(text);
}

bool CTerminalSurface::PullPortNumber(int& port)
{
    port = portInEdit;
    if (port >= kLowestPortNumber && port <= kHighestPortNumber)
        return true;
    PrintLine(QStringLiteral("Please enter an integer between %1 and %2.")
                  .arg(kLowestPortNumber)
                  .arg(kHighestPortNumber));
    return false;
}

bool CTerminalSurface::AskYesNo(const QString& text)
{
    // The box repeats the status text just printed; only the question is new to the terminal.
    QString question = text;
    if (!m_strLastStatus.isEmpty() && question.startsWith(m_strLastStatus))
        question = question.mid(m_strLastStatus.size());
    while (question.startsWith(QLatin1Char('\n')))
        question.remove(0, 1);
    EndProgress();

    // After Ctrl-C nothing more is started on the logger, whatever the flags say.
    if (InterruptRequested()) {
        Write(question + QStringLiteral(" [y/n] n (interrupted)\n"));
        return false;
    }
    switch (m_answers) {
    case EAnswerPolicy::Yes:
        Write(question + QStringLiteral(" [y/n] y\n"));
        return true;
    case EAnswerPolicy::No:
        Write(question + QStringLiteral(" [y/n] n\n"));
        return false;
    case EAnswerPolicy::Ask:
        break;
    }
    if (!m_streams.inIsTerminal) {
        Write(question + QStringLiteral(" [y/n] n (no terminal to ask; --yes answers Yes)\n"));
        return false;
    }
    Write(question + QStringLiteral(" [y/n] "));
    return ReadAnswer();
}

bool CTerminalSurface::AnswerArrives()
{
    // The question is asked on the engine's thread while the stop signals may go to another:
    // wait for a line or for the first stop signal, whichever comes first.
    const int input = ::fileno(m_streams.in);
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

bool CTerminalSurface::ReadAnswer()
{
    char line[kAnswerLineBytes];
    for (;;) {
        if (!AnswerArrives() || !std::fgets(line, sizeof line, m_streams.in)) {
            Write(QStringLiteral("\n"));
            std::clearerr(m_streams.in);
            return false;
        }
        QString answer = QString::fromLocal8Bit(line);
        if (!answer.endsWith(QLatin1Char('\n'))) {
            int ch = 0;
            while ((ch = std::fgetc(m_streams.in)) != EOF && ch != '\n') {
            }
        }
        answer = answer.trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return true;
        if (answer == QLatin1String("n") || answer == QLatin1String("no"))
            return false;
        Write(QStringLiteral("Please answer y or n: "));
    }
}

void CTerminalSurface::ShowInformation(const QString& text)
{
    m_strLastInformation = text;
    // The box repeats the status panel; a terminal has already shown that line.
    if (text != m_strLastStatus)
        PrintLine(text);
}
