/*
 * Turns the engine's dialog calls for one logger into writes on a shared CFleetOutput. Status
 * texts and messages become prefixed lines or JSON events. Progress goes to the combined terminal
 * line, to throttled JSON progress events, or to CProgressReport lines off a terminal. EndProgress
 * closes this logger's progress before other lines. Questions are answered by the stop flag, then
 * the policy, then the terminal under the output's question mutex, else No. Port, model and last
 * status sit under m_mutex because the front end's thread reads them.
 */
#include "app/cli/LoggerSurface.h"

#include "app/cli/AnswerInput.h"
#include "app/cli/StopSignals.h"
#include "app/cli/SystemIo.h"
#include "platform/PrintableText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// What the model box shows while no logger is identified.
const char* const kNoModelText = "- - -";
// Off a percent step, a progress event still goes out this often during a transfer.
constexpr uint32_t kProgressEventIntervalMs = 1000;

QStringList TextLines(const QString& text)
{
    // Splits on CRLF, LF or a lone CR, so a multi-line status gives one prefixed line each.
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n|\r"));
    return text.split(lineBreak);
}

int Percent(const STransferFigures& figures)
{
    // A zero or negative image size gives 0%; the 64-bit product keeps bytesSent*100 from
    // overflowing, e.g. 3000000 of 6000000 bytes gives 50, and the clamp keeps the result within
    // 0..100.
    if (figures.imageSize <= 0)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(
        static_cast<int64_t>(figures.bytesSent) * 100 / figures.imageSize, 0, 100));
}
} // namespace

CLoggerSurface::CLoggerSurface(CFleetOutput& output, EAnswerPolicy answers, const SInput& input,
                               bool usb, int port, const QString& model)
    : m_output(output), m_answers(answers), m_input(input), m_bUsb(usb), m_nPortInEdit(port),
      m_strModel(model)
{
    // A port of 0 or below leaves the port unknown until PushFields reports one.
    if (port > 0)
        m_strPort = QStringLiteral("COM%1").arg(port);
}

QString CLoggerSurface::Port() const
{
    const std::lock_guard lock(m_mutex);
    return m_strPort;
}

QString CLoggerSurface::Model() const
{
    const std::lock_guard lock(m_mutex);
    return m_strModel;
}

QString CLoggerSurface::LastStatus() const
{
    const std::lock_guard lock(m_mutex);
    return m_strLastStatus;
}

QString CLoggerSurface::Label() const
{
    const std::lock_guard lock(m_mutex);
    // E.g. "COM201 VK3400", just "COM201", or empty when neither is known.
    QStringList parts;
    if (!m_strPort.isEmpty())
        parts << m_strPort;
    if (!m_strModel.isEmpty())
        parts << m_strModel;
    return parts.join(QLatin1Char(' '));
}

QJsonObject CLoggerSurface::MakeEvent(const QString& type, const QJsonObject& fields) const
{
    QJsonObject event{{QStringLiteral("event"), type}};
    // Port and Model take m_mutex themselves, so MakeEvent must not hold it; keys in `fields` are
    // inserted last and replace any of the same name.
    const QString port = Port();
    const QString model = Model();
    if (!port.isEmpty())
        event.insert(QStringLiteral("port"), port);
    if (!model.isEmpty())
        event.insert(QStringLiteral("model"), model);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        event.insert(it.key(), it.value());
    return event;
}

void CLoggerSurface::PrintLine(const QString& text)
{
    // The progress comes off the shared line, or is finished with its final report line, before
    // the text is written.
    EndProgress();
    const QString label = Label();
    const QString prefix = label.isEmpty() ? QString() : label + QStringLiteral(": ");
    for (const QString& line : TextLines(text))
        m_output.Line(prefix + line);
}

void CLoggerSurface::EndProgress()
{
    if (!m_bProgressOpen)
        return;
    m_bProgressOpen = false;
    // JSON progress needs no closing event; on a terminal removing the label suffices; elsewhere
    // CProgressReport's Finish gives a last line.
    if (m_output.Json())
        return;
    if (m_output.OnTerminal()) {
        m_output.SetProgress(Label(), -1);
        return;
    }
    const STransferFigures figures = transferFigures ? transferFigures() : STransferFigures{};
    const QString text = m_lines.Finish(figures).trimmed();
    if (!text.isEmpty())
        m_output.Line(Label() + QStringLiteral(": ") + text);
}

void CLoggerSurface::SetStatusText(const QString& text)
{
    {
        const std::lock_guard lock(m_mutex);
        m_strLastStatus = text;
    }
    if (m_output.Json()) {
        m_output.Event(MakeEvent(QStringLiteral("status"), {{QStringLiteral("text"), text}}));
        return;
    }
    PrintLine(text);
}

void CLoggerSurface::SetModelText(const QString& text)
{
    // The no-model placeholder is ignored, so a model already known stays in the label.
    if (text == QLatin1String(kNoModelText))
        return;
    const std::lock_guard lock(m_mutex);
    m_strModel = text;
}

void CLoggerSurface::SetProgress(int)
{
    // The percent argument is unused: nothing is reported unless RunningTransfer yields figures,
    // and the percent is computed from them.
    const std::optional<STransferFigures> running = RunningTransfer(transferFigures);
    if (!running)
        return;
    const STransferFigures& figures = *running;
    m_bProgressOpen = true;
    const int percent = Percent(figures);
    if (m_output.Json()) {
        // An event goes out on each percent change, or when 1000 ms of elapsed time have passed
        // since the last event, e.g. once a second while stuck at 40%.
        const bool step = percent != m_nLastPercent;
        const bool due = figures.elapsedMs - m_nLastProgressMs >= kProgressEventIntervalMs;
        if (!step && !due)
            return;
        m_nLastPercent = percent;
        m_nLastProgressMs = figures.elapsedMs;
        m_output.Event(MakeEvent(QStringLiteral("progress"),
                                 {{QStringLiteral("percent"), percent},
                                  {QStringLiteral("bytes"), figures.bytesSent},
                                  {QStringLiteral("size"), figures.imageSize},
                                  {QStringLiteral("elapsed_ms"), static_cast<qint64>(figures.elapsedMs)}}));
        return;
    }
    if (m_output.OnTerminal()) {
        m_output.SetProgress(Label(), percent);
        return;
    }
    const QString text = m_lines.Update(figures).trimmed();
    if (!text.isEmpty())
        m_output.Line(Label() + QStringLiteral(": ") + text);
}

bool CLoggerSurface::PullPortNumber(int& port)
{
    port = m_nPortInEdit;
    // USB needs no typed port; an RS232 port outside kLowestPortNumber..kHighestPortNumber is
    // refused with a message.
    if (m_bUsb || (port >= kLowestPortNumber && port <= kHighestPortNumber))
        return true;
    PrintLine(QStringLiteral("Please enter an integer between %1 and %2.")
                  .arg(kLowestPortNumber)
                  .arg(kHighestPortNumber));
    return false;
}

void CLoggerSurface::PushFields(int port, const QString& usbPortText)
{
    bool ok = false;
    const int usbPort = usbPortText.trimmed().toInt(&ok);
    // For USB the port comes from the text, e.g. " 201 " gives COM201; for RS232 from `port`; 0,
    // negative or unparsable keeps the current port.
    const int known = m_bUsb ? (ok && usbPort > 0 ? usbPort : 0) : port;
    if (known <= 0)
        return;
    const std::lock_guard lock(m_mutex);
    m_strPort = QStringLiteral("COM%1").arg(known);
}

bool CLoggerSurface::Answer(const QString& question, QString& answeredBy)
{
    // After a stop signal nothing more is started on the logger, whatever the flags say.
    if (InterruptRequested()) {
        answeredBy = QStringLiteral("stop");
        return false;
    }
    switch (m_answers) {
    case EAnswerPolicy::Yes:
        answeredBy = QStringLiteral("--yes");
        return true;
    case EAnswerPolicy::No:
        answeredBy = QStringLiteral("--no");
        return false;
    case EAnswerPolicy::Ask:
        break;
    }
    // Ask with no terminal to read from answers No.
    if (!m_input.inIsTerminal) {
        answeredBy = QStringLiteral("no terminal");
        return false;
    }
    answeredBy = QStringLiteral("user");
    // The question mutex lets one logger ask at a time; it is taken before BeginQuestion and
    // released after SQuestionEnd's destructor calls EndQuestion on every return, so held lines
    // are written first.
    const std::lock_guard questionLock(m_output.QuestionMutex());
    m_output.BeginQuestion();
    struct SQuestionEnd {
        CFleetOutput& output;
        ~SQuestionEnd() { output.EndQuestion(); }
    } questionEnd{m_output};
    const QString prompt = Label() + QStringLiteral(": ") + question + QStringLiteral(" [y/n] ");
    // In JSON output the prompt and its echoes go to m_input.prompts, keeping the output stream
    // pure JSON Lines.
    if (m_output.Json()) {
        auto write = [this](const QString& text) {
            WriteText(m_input.prompts, PrintableLines(text));
        };
        write(prompt);
        return ReadYesNoAnswer(m_input.in, write);
    }
    m_output.Prompt(prompt);
    return ReadYesNoAnswer(m_input.in, [this](const QString& text) { m_output.Prompt(text); });
}

bool CLoggerSurface::AskYesNo(const QString&, const QString& question)
{
    // The status was shown as it was set; only the question is new.
    EndProgress();

    QString answeredBy;
    const bool yes = Answer(question, answeredBy);
    if (m_output.Json()) {
        m_output.Event(MakeEvent(QStringLiteral("question"),
                                 {{QStringLiteral("text"), question},
                                  {QStringLiteral("answer"), yes ? QStringLiteral("yes") : QStringLiteral("no")},
                                  {QStringLiteral("answered_by"), answeredBy}}));
    } else if (answeredBy != QLatin1String("user")) {
        QString line = question + (yes ? QStringLiteral(" [y/n] y") : QStringLiteral(" [y/n] n"));
        if (answeredBy == QLatin1String("stop"))
            line += QStringLiteral(" (interrupted)");
        else if (answeredBy == QLatin1String("no terminal"))
            line += QStringLiteral(" (no terminal to ask; --yes answers Yes)");
        PrintLine(line);
    }
    return yes;
}

void CLoggerSurface::ShowInformation(const QString& text)
{
    // The box repeats the status panel, which has been shown already.
    if (text == LastStatus())
        return;
    // Text repeating the status is dropped above; any other text becomes a message event or a
    // prefixed line.
    if (m_output.Json())
        m_output.Event(MakeEvent(QStringLiteral("message"), {{QStringLiteral("text"), text}}));
    else
        PrintLine(text);
}
