#include "app/cli/TerminalSurface.h"

#include "app/cli/AnswerInput.h"
#include "app/cli/StopSignals.h"
#include "app/cli/SystemIo.h"
#include "platform/PrintableText.h"

namespace {
// What the model box shows while no logger is identified.
const char* const kNoModelText = "- - -";

// The terminal's colours for the kinds of status (SGR codes); work in progress stays plain.
const char* StatusColourCode(EStatusKind kind)
{
    switch (kind) {
    case EStatusKind::Success:
        return "32"; // green
    case EStatusKind::Failure:
    case EStatusKind::ImageError:
        return "31"; // red
    case EStatusKind::Attention:
        return "33"; // yellow
    case EStatusKind::Working:
        break;
    }
    return nullptr;
}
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
    WriteText(m_streams.out, text);
}

void CTerminalSurface::EndProgress()
{
    const STransferFigures figures = transferFigures ? transferFigures() : STransferFigures{};
    const QString text = m_progress.Finish(figures);
    if (!text.isEmpty())
        Write(text);
}

void CTerminalSurface::SetPortLabel(const QString& port)
{
    m_strPrefix = port.isEmpty() ? QString() : port + QStringLiteral(": ");
    m_progress.SetPrefix(m_strPrefix);
}

QString CTerminalSurface::Labelled(const QString& text) const
{
    if (m_strPrefix.isEmpty())
        return text;
    return m_strPrefix + QString(text).replace(QLatin1Char('\n'), QLatin1Char('\n') + m_strPrefix);
}

void CTerminalSurface::PrintLines(const QString& text, const char* colourCode)
{
    EndProgress();
    // The text may carry a path or a name from outside; only the colour's own codes stay.
    QString lines = PrintableLines(text);
    if (colourCode != nullptr)
        lines = QStringLiteral("\x1b[%1m").arg(QLatin1String(colourCode)) + lines + QStringLiteral("\x1b[0m");
    Write(Labelled(lines) + QLatin1Char('\n'));
}

void CTerminalSurface::PrintLine(const QString& text)
{
    PrintLines(text, nullptr);
}

void CTerminalSurface::SetStatusText(const QString& text)
{
    m_strLastStatus = text;
    PrintLines(text, m_streams.colour ? StatusColourCode(m_statusKind) : nullptr);
}

void CTerminalSurface::SetModelText(const QString& text)
{
    if (text != QLatin1String(kNoModelText))
        PrintLine(QStringLiteral("Model: ") + text);
}

void CTerminalSurface::SetProgress(int)
{
    const std::optional<STransferFigures> figures = RunningTransfer(transferFigures);
    if (!figures)
        return;
    const QString text = m_progress.Update(*figures);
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

bool CTerminalSurface::AskYesNo(const QString&, const QString& askedQuestion)
{
    // The status was printed as it was set; only the question is new to the terminal.
    EndProgress();
    const QString question = PrintableLines(askedQuestion);

    // After Ctrl-C nothing more is started on the logger, whatever the flags say.
    if (InterruptRequested()) {
        Write(m_strPrefix + question + QStringLiteral(" [y/n] n (interrupted)\n"));
        return false;
    }
    switch (m_answers) {
    case EAnswerPolicy::Yes:
        Write(m_strPrefix + question + QStringLiteral(" [y/n] y\n"));
        return true;
    case EAnswerPolicy::No:
        Write(m_strPrefix + question + QStringLiteral(" [y/n] n\n"));
        return false;
    case EAnswerPolicy::Ask:
        break;
    }
    if (!m_streams.inIsTerminal) {
        Write(m_strPrefix + question + QStringLiteral(" [y/n] n (no terminal to ask; --yes answers Yes)\n"));
        return false;
    }
    Write(m_strPrefix + question + QStringLiteral(" [y/n] "));
    return ReadYesNoAnswer(m_streams.in, [this](const QString& text) { Write(text); });
}

void CTerminalSurface::ShowInformation(const QString& text)
{
    m_strLastInformation = text;
    // The box repeats the status panel; a terminal has already shown that line.
    if (text != m_strLastStatus)
        PrintLine(text);
}
