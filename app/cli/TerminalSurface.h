#pragma once
#include "app/cli/CliOptions.h"
#include "app/cli/ProgressReport.h"
#include "update/DialogSurface.h"

#include <QString>

#include <cstdio>
#include <functional>

// The window's surface drawn on a terminal. Status texts are printed as they are set, exactly as
// they stand, in the colour of their kind when the terminal takes colour, with their line breaks
// but without any other control character (a path or name from outside may carry one); every
// line of its own goes out made printable the same way (PrintableLines). Questions are printed
// and answered from the policy or from standard input; the progress bar becomes a progress
// report. Button states have no terminal form.
class CTerminalSurface final : public IDialogSurface {
public:
    struct SStreams {
        FILE* out = stdout;
        FILE* in = stdin;
        bool outIsTerminal = false;
        bool inIsTerminal = false;
        bool colour = false; // status texts in the colour of their kind
    };

    CTerminalSurface(const SStreams& streams, EAnswerPolicy answers);

    // What the port edit holds: the COM number for RS232 mode.
    int portInEdit = kLowestPortNumber;
    // The engine's transfer counters; without it no progress is reported.
    std::function<STransferFigures()> transferFigures;

    const QString& LastStatus() const { return m_strLastStatus; }
    const QString& LastInformation() const { return m_strLastInformation; }

    // Names the logger's port at the start of every line from now on ("COM7: ...").
    void SetPortLabel(const QString& port);
    // `text` with the port label at the start of each of its lines, for a line written past
    // the surface.
    QString Labelled(const QString& text) const;

    // Ends a progress line that is still open, so that other output starts on a fresh line.
    void EndProgress();
    // Prints one line of the program's own (not a window text).
    void PrintLine(const QString& text);

    void SetStatusText(const QString& text) override;
    void SetStatusKind(EStatusKind kind) override { m_statusKind = kind; }
    void SetModelText(const QString& text) override;
    void EnableDownload(bool) override {}
    void EnableDetect(bool) override {}
    void SetProgress(int percent) override;
    void RepaintProgress() override {}
    bool PullPortNumber(int& port) override;
    void PushFields(int, const QString&) override {}
    bool AskYesNo(const QString& status, const QString& question) override;
    void ShowInformation(const QString& text) override;

private:
    void Write(const QString& text);
    // Prints each line of `text` after the port label, inside the colour code when one is given.
    void PrintLines(const QString& text, const char* colourCode);

    SStreams m_streams;
    EAnswerPolicy m_answers;
    CProgressReport m_progress;
    QString m_strPrefix; // "COM7: " once the port is known
    QString m_strLastStatus;
    QString m_strLastInformation;
    EStatusKind m_statusKind = EStatusKind::Working; // a text set alone keeps the kind before it
};
