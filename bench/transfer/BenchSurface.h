#pragma once
#include "update/DialogSurface.h"

#include <QString>

// The window as far as the benchmark needs it: it keeps the last status and the end report,
// and answers every question with No, so that only a plain upgrade ever starts a transfer.
class CBenchSurface final : public IDialogSurface {
public:
    QString statusText;
    EStatusKind statusKind = EStatusKind::Working;
    QString information;

    void SetStatusText(const QString& text) override { statusText = text; }
    void SetStatusKind(EStatusKind kind) override { statusKind = kind; }
    void SetModelText(const QString&) override {}
    void EnableDownload(bool) override {}
    void EnableDetect(bool) override {}
    void SetProgress(int) override {}
    void RepaintProgress() override {}
    bool PullPortNumber(int&) override { return true; }
    void PushFields(int, const QString&) override {}
    bool AskYesNo(const QString&, const QString&) override { return false; }
    void ShowInformation(const QString& text) override { information = text; }
};
