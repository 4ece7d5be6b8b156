#pragma once
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QString>

#include <cstdio>
#include <mutex>

// One output stream shared by the loggers of a command, written from their engines' threads:
// whole lines never interleave. As text, a terminal keeps one combined progress line at the
// bottom that every other line is printed above; as JSON Lines, each event is one object on
// one line. Nothing from outside steers the terminal: lines and prompts are made printable
// (PrintableLines), events are written with their control characters escaped (PrintableJsonLine).
class CFleetOutput {
public:
    CFleetOutput(FILE* out, bool outIsTerminal, bool json);

    bool Json() const { return m_bJson; }
    bool OnTerminal() const { return m_bOnTerminal; }

    // One line of text, without its line break (text output).
    void Line(const QString& text);
    // One event (JSON output).
    void Event(const QJsonObject& event);
    // Text written as it is, as the start of a question answered on the terminal.
    void Prompt(const QString& text);
    // A logger's share of the combined progress line; a percent below 0 takes it out.
    void SetProgress(const QString& label, int percent);
    // Takes the combined progress line away for good.
    void EndProgress();

    // Held while a question waits for the terminal: one question at a time.
    std::mutex& QuestionMutex() { return m_questionMutex; }
    // While a question waits for its answer, the other loggers' lines and events are held back
    // and the progress line is not drawn, so nothing overwrites the prompt and the typed answer
    // echoes right after it; EndQuestion writes what was held, in its order.
    void BeginQuestion();
    void EndQuestion();

private:
    void WriteLocked(const QString& text);
    // True when `text` was held back for the question that waits.
    bool HoldLocked(const QString& text);
    void ClearProgressLocked();
    void DrawProgressLocked();

    FILE* m_out;
    bool m_bOnTerminal;
    bool m_bJson;
    std::mutex m_mutex;
    std::mutex m_questionMutex;
    bool m_bQuestionOpen = false;
    QStringList m_held; // whole lines (with their line breaks) held back while a question waits
    QMap<QString, int> m_progress; // label -> percent, in label order
    bool m_bProgressShown = false;
    bool m_bProgressEnded = false;
};
