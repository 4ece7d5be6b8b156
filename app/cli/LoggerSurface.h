#pragma once
#include "app/cli/CliOptions.h"
#include "app/cli/FleetOutput.h"
#include "app/cli/ProgressReport.h"
#include "update/DialogSurface.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>

// The dialog surface of one logger among those sharing a CFleetOutput, called on that logger's
// engine thread. As text, every line carries the port and model ("COM201 VK3400: ..."); as
// JSON, every event carries them as keys once they are known. Questions are answered from the
// policy, else from the terminal one at a time, else No.
class CLoggerSurface final : public IDialogSurface {
public:
    struct SInput {
        FILE* in = stdin;
        bool inIsTerminal = false;
        FILE* prompts = stderr; // where a JSON run asks its questions
    };

    CLoggerSurface(CFleetOutput& output, EAnswerPolicy answers, const SInput& input, bool usb,
                   int port, const QString& model);

    // The engine's transfer counters; without it no progress is reported.
    std::function<STransferFigures()> transferFigures;

    QString Port() const;
    QString Model() const;
    QString LastStatus() const;
    // "COM201 VK3400", or the part of it that is known.
    QString Label() const;
    // An event of this logger: `type`, the port and model when known, and `fields`.
    QJsonObject MakeEvent(const QString& type, const QJsonObject& fields = {}) const;
    // One line of the program's own, prefixed like the status texts (text output).
    void PrintLine(const QString& text);
    // Takes this logger's share off the combined progress line.
    void EndProgress();

    void SetStatusText(const QString& text) override;
    void SetStatusKind(EStatusKind) override {} // the text says it; a log stays plain
    void SetModelText(const QString& text) override;
    void EnableDownload(bool) override {}
    void EnableDetect(bool) override {}
    void SetProgress(int percent) override;
    void RepaintProgress() override {}
    bool PullPortNumber(int& port) override;
    void PushFields(int port, const QString& usbPortText) override;
    bool AskYesNo(const QString& status, const QString& question) override;
    void ShowInformation(const QString& text) override;

private:
    // The answer and what gave it, for the line or event that records the question.
    bool Answer(const QString& question, QString& answeredBy);

    CFleetOutput& m_output;
    EAnswerPolicy m_answers;
    SInput m_input;
    bool m_bUsb;
    int m_nPortInEdit; // the RS232 port; for USB the pinned port, 0 when none
    CProgressReport m_lines{false};
    int m_nLastPercent = -1;
    uint32_t m_nLastProgressMs = 0;
    bool m_bProgressOpen = false;
    mutable std::mutex m_mutex; // port, model and status are read from the front end's thread
    QString m_strPort;
    QString m_strModel;
    QString m_strLastStatus;
};
