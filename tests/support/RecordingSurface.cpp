/*
 * Implements the dialog surface by keeping the latest value of each setting in public fields and
 * appending every call to calls through Record, stamped with the clock's tick count. CallsOf
 * filters that log by kind, and ProgressValues turns the "progress" entries back into numbers.
 * AskYesNo and ShowInformation run the test's hooks while the box would be open, and AskYesNo
 * takes its answers from the answers queue.
 */
#include "RecordingSurface.h"

void CRecordingSurface::Record(const QString& what, const QString& text)
{
    // Times come from the injected clock: a virtual one in-process, or the system clock in
    // real-time tests.
    calls.push_back({m_clock.GetTickCount(), what, text});
}

std::vector<CRecordingSurface::SCall> CRecordingSurface::CallsOf(const QString& what) const
{
    std::vector<SCall> found;
    for (const SCall& call : calls)
        if (call.what == what)
            found.push_back(call);
    return found;
}

std::vector<int> CRecordingSurface::ProgressValues() const
{
    std::vector<int> values;
    // SetProgress records the value in decimal, so toInt gives back exactly the integers that were
    // set.
    for (const SCall& call : CallsOf(QStringLiteral("progress")))
        values.push_back(call.text.toInt());
    return values;
}

void CRecordingSurface::SetStatusText(const QString& text)
{
    statusText = text;
    Record(QStringLiteral("status"), text);
    // The hook runs after statusText and the log are updated, so it already sees the new text.
    if (onStatus)
        onStatus(text);
}

void CRecordingSurface::SetStatusKind(EStatusKind kind)
{
    statusKind = kind;
    // The colours are taken from StatusColours, so a test can check them against the kind; the log
    // records only the kind as a number.
    const SStatusColours colours = StatusColours(kind);
    statusBack = colours.back;
    statusTextColour = colours.text;
    Record(QStringLiteral("kind"), QString::number(int(kind)));
}

void CRecordingSurface::SetModelText(const QString& text)
{
    modelText = text;
    Record(QStringLiteral("model"), text);
}

void CRecordingSurface::EnableDownload(bool enable)
{
    downloadEnabled = enable;
    Record(QStringLiteral("download"), enable ? QStringLiteral("1") : QStringLiteral("0"));
}

void CRecordingSurface::EnableDetect(bool enable)
{
    detectEnabled = enable;
    Record(QStringLiteral("detect"), enable ? QStringLiteral("1") : QStringLiteral("0"));
}

void CRecordingSurface::SetProgress(int percent)
{
    progress = percent;
    Record(QStringLiteral("progress"), QString::number(percent));
}

void CRecordingSurface::RepaintProgress()
{
    Record(QStringLiteral("repaint"), QString());
}

bool CRecordingSurface::PullPortNumber(int& port)
{
    // The port is written out even when the edit is marked invalid; only the return value tells
    // the caller.
    port = portInEdit;
    Record(QStringLiteral("pull"), QString::number(portInEdit));
    return portEditValid;
}

void CRecordingSurface::PushFields(int port, const QString& usbPortText)
{
    pushedPort = port;
    pushedUsbPort = usbPortText;
    Record(QStringLiteral("push"), QStringLiteral("%1 %2").arg(port).arg(usbPortText));
}

bool CRecordingSurface::AskYesNo(const QString& status, const QString& question)
{
    const QString text = status + QLatin1Char('\n') + question; // as the window's box shows it
    questions << text;
    Record(QStringLiteral("ask"), text);
    // The hook runs before an answer is taken, so it can still push the answer for this very
    // question.
    if (onQuestion)
        onQuestion();
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void CRecordingSurface::ShowInformation(const QString& text)
{
    informations << text;
    Record(QStringLiteral("info"), text);
    // The hook runs after the text is recorded, so it can inspect informations.
    if (onInformation)
        onInformation();
}
