/*
 * Writes the lines, events, prompts and combined progress line of several loggers to one stream,
 * each call under m_mutex so that whole writes never interleave. Each text write clears the
 * progress line, writes, then redraws it, so progress stays at the bottom. Between BeginQuestion
 * and EndQuestion, Line and Event append to m_held instead of writing and progress is not drawn;
 * EndQuestion writes what was held in order, then redraws. After EndProgress nothing is drawn
 * again.
 */
#include "app/cli/FleetOutput.h"

#include "app/cli/SystemIo.h"
#include "platform/PrintableText.h"

#include <QStringList>

namespace {
// Back to the start of the line and erase it, so the next text replaces the progress line.
const char* const kClearLine = "\r\x1b[K";
// Lines held back while a question waits; an answer that is never given must not make them
// grow without end, so beyond this many they are written after all.
constexpr qsizetype kHeldLinesLimit = 10000;
} // namespace

CFleetOutput::CFleetOutput(FILE* out, bool outIsTerminal, bool json)
    : m_out(out), m_bOnTerminal(outIsTerminal), m_bJson(json)
{
}

void CFleetOutput::WriteLocked(const QString& text)
{
    WriteText(m_out, text);
}

void CFleetOutput::ClearProgressLocked()
{
    if (m_bProgressShown)
        WriteLocked(QString::fromLatin1(kClearLine));
    m_bProgressShown = false;
}

bool CFleetOutput::HoldLocked(const QString& text)
{
    // Nothing is held outside a question; once 10000 lines are held, later ones are written at
    // once even while the question waits, so memory stays bounded.
    if (!m_bQuestionOpen || m_held.size() >= kHeldLinesLimit)
        return false;
    m_held.append(text);
    return true;
}

void CFleetOutput::DrawProgressLocked()
{
    // Skipped when no logger reports progress, after EndProgress, off a terminal, in JSON output,
    // or while a question is open so the prompt is not overwritten.
    if (m_progress.isEmpty() || m_bProgressEnded || !m_bOnTerminal || m_bJson || m_bQuestionOpen)
        return;
    QStringList parts;
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it)
        parts << QStringLiteral("%1 %2%").arg(it.key()).arg(it.value());
    WriteLocked(QString::fromLatin1(kClearLine) + parts.join(QStringLiteral("  ")));
    m_bProgressShown = true;
}

void CFleetOutput::Line(const QString& text)
{
    const std::lock_guard lock(m_mutex);
    if (HoldLocked(text + QLatin1Char('\n')))
        return;
    ClearProgressLocked();
    WriteLocked(PrintableLines(text) + QLatin1Char('\n'));
    DrawProgressLocked();
}

void CFleetOutput::Event(const QJsonObject& event)
{
    const std::lock_guard lock(m_mutex);
    const QString line =
        PrintableJsonLine(event) + QLatin1Char('\n');
    if (!HoldLocked(line))
        WriteLocked(line);
}

void CFleetOutput::BeginQuestion()
{
    const std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    m_bQuestionOpen = true;
}

void CFleetOutput::EndQuestion()
{
    const std::lock_guard lock(m_mutex);
    m_bQuestionOpen = false;
    WriteLocked(m_held.join(QString()));
    m_held.clear();
    DrawProgressLocked();
}

void CFleetOutput::Prompt(const QString& text)
{
    const std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    WriteLocked(PrintableLines(text));
}

void CFleetOutput::SetProgress(const QString& label, int percent)
{
    const std::lock_guard lock(m_mutex);
    // A negative percent removes the label; an unchanged percent returns before the clear and
    // redraw, so repeated reports do not rewrite the line.
    if (percent < 0)
        m_progress.remove(label);
    else if (m_progress.value(label, -1) == percent)
        return;
    else
        m_progress.insert(label, percent);
    ClearProgressLocked();
    DrawProgressLocked();
}

void CFleetOutput::EndProgress()
{
    const std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    m_bProgressEnded = true;
}
