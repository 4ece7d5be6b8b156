#pragma once
#include "platform/Clock.h"
#include "ui/dialog/StatusPalette.h"
#include "update/DialogSurface.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// A dialog surface that writes down every call with the (virtual) time it came at, keeps the
// state a window would show, and answers Yes/No questions from a script.
class CRecordingSurface final : public IDialogSurface {
public:
    struct SCall {
        uint32_t at;
        QString what; // "status", "kind", "model", "download", "detect", "progress", "repaint",
                      // "pull", "push", "ask", "info"
        QString text; // the text, or the value in decimal (colours in hex)
    };

    explicit CRecordingSurface(IClock& clock) : m_clock(clock) {}

    // Script and answers.
    std::deque<bool> answers;    // AskYesNo takes the front one; an empty script answers No
    int portInEdit = 1;          // what PullPortNumber reads from the edit
    bool portEditValid = true;   // what PullPortNumber returns
    std::function<void()> onInformation; // runs while the information box is "open"
    std::function<void()> onQuestion;    // runs while a question is "open"
    std::function<void(const QString&)> onStatus; // runs as each status text is set

    // What the window shows now; the colours are the window's for the kind.
    QString statusText;
    EStatusKind statusKind = EStatusKind::Working;
    COLORREF statusBack = kWhite;
    COLORREF statusTextColour = kBlackText;
    QString modelText;
    bool downloadEnabled = true;
    bool detectEnabled = true;
    int progress = 0;
    int pushedPort = 0;
    QString pushedUsbPort;

    std::vector<SCall> calls;
    QStringList questions;
    QStringList informations;

    // The status texts in the order they were set, each with the time it was set.
    std::vector<SCall> StatusTexts() const { return CallsOf(QStringLiteral("status")); }
    std::vector<SCall> CallsOf(const QString& what) const;
    // Progress values set, in order.
    std::vector<int> ProgressValues() const;

    void SetStatusText(const QString& text) override;
    void SetStatusKind(EStatusKind kind) override;
    void SetModelText(const QString& text) override;
    void EnableDownload(bool enable) override;
    void EnableDetect(bool enable) override;
    void SetProgress(int percent) override;
    void RepaintProgress() override;
    bool PullPortNumber(int& port) override;
    void PushFields(int port, const QString& usbPortText) override;
    bool AskYesNo(const QString& status, const QString& question) override;
    void ShowInformation(const QString& text) override;

private:
    void Record(const QString& what, const QString& text);
    IClock& m_clock;
};
