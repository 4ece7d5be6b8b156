#pragma once
#include "platform/ComPortNames.h"
#include "settings/AppSettings.h"
#include "ui/Colour.h"
#include "ui/FontInfo.h"
#include "update/DialogSurface.h"
#include "update/EngineCommands.h"
#include "webcheck/OnlineResults.h"

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class TarnwickDlg;
}
class CWebCheckThread;
class CColorListCtrl;
class CColorStatic;
class CHyperLink;

// Timer ids and periods.
inline constexpr int kTransferTimer = 1;
inline constexpr int kOnlineResultsTimer = 2;
inline constexpr int kBlinkTimer = 3;
inline constexpr int kOnlineResultsTimerMs = kOnlineTakeOverMs;
inline constexpr int kBlinkTimerMs = 500;

inline constexpr int kLowestPort = kLowestComNumber;
inline constexpr int kHighestPort = kHighestComNumber;
inline constexpr COLORREF kModelTextColour = 0x7F0000;
inline constexpr COLORREF kHighlightNoteColour = 0xC526E6;

// The application's only window. The logger work runs in the update engine on a thread of its
// own; it reaches the window only through the dialog surface implemented here, and the window
// reaches it only through commands and its snapshot, so the window answers at every moment. The
// version check runs on its own thread and is shown by the online-results step.
class CTarnwickDlg : public QDialog, public IDialogSurface {
    Q_OBJECT
public:
    CTarnwickDlg(SAppSettings& settings, const EngineFactory& makeEngine,
                 QWidget* parent = nullptr);
    ~CTarnwickDlg() override;

    // Where the results step reads the thread's findings; the thread by default.
    std::function<SWebCheckResults()> m_readOnlineResults;
    // Writes the settings at Close and Exit; the settings file by default.
    std::function<void(SAppSettings&)> m_saveSettings;
    // Whether start-up may take the image buffer (a test can refuse it).
    std::function<bool()> m_allocateImageBuffer;

    // Start-up: fonts, colours, mode, buffer, timers and the version check.
    void OnInitDialog();

    // Handlers.
    void OnDetect();
    void OnDownload();
    void OnRadioRs232();
    void OnRadioUsb();
    void OnNewVersionClicked();
    void OnExit();
    void OnTimer(int timerId);
    void ShowOnlineResults();

    // Data exchange: controls to fields (with the port check) or fields to controls.
    bool DoDataExchange(bool saveAndValidate);

    // IDialogSurface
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

    IEngineCommands& Engine() { return *m_pEngine; }
    // Exit or Close was confirmed and the window waits for the engine to stop.
    bool Ending() const { return m_bEnding && !m_bEnded; }
    Ui::TarnwickDlg& Form() { return *m_ui; }
    CColorStatic& Status();
    CColorStatic& Model();
    CColorListCtrl& VersionList();
    CHyperLink& Link();
    bool TimerActive(int timerId) const;

    // Online results as the window keeps them.
    SOnlineState m_online;
    int m_bWebCheck = 1;
    CFontInfo m_fontStatus;
    CFontInfo m_fontModel;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc takes the Exit path
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How far the command or transfer under way has gone, as ending the window sees it.
    enum class EStopPhase {
        Idle,         // nothing runs: the window may end at once
        BeforeSwitch, // a stop leaves the logger as it was
        AfterSwitch,  // a stop leaves the logger in its bootloader with a partial image
    };

    // The steps Close and Exit share before the end; false when the user keeps the dialog.
    bool ConfirmEnd(bool validatePortFirst);
    EStopPhase StopPhase() const;
    // True when nothing runs or the user agreed to stop it. While the question is open the
    // command goes on: when it passes the bootloader switch the question is asked again with
    // what a stop then means, and when it ends the question closes itself and the window stays.
    bool ConfirmStop();
    // One stop question for `phase`: Yes, No, or QMessageBox::NoButton when it closed itself.
    int AskStop(EStopPhase phase);
    // Closes the open stop question once the phase it was asked in has passed.
    void CloseOutdatedStopQuestion();
    // Return or Enter while a command or transfer runs: a stray key must not press Exit.
    bool IsStrayReturn(QEvent* event) const;
    // Ends the dialog with `result` once the engine has stopped: at once when it is idle.
    void EndWhenStopped(int result);
    void OnEngineIdle();
    // Settings back, timers stopped, buffer released, settings saved, dialog ended.
    void Finish(int result);
    void StartVersionCheck();
    QTimer& TimerOf(int timerId);
    void ShowPortControls(bool rs232);
    // True (and the radio buttons put back) while a transfer is under way.
    bool KeepModeDuringTransfer();

    std::unique_ptr<Ui::TarnwickDlg> m_ui;
    SAppSettings& m_settings;
    std::unique_ptr<IEngineCommands> m_pEngine;
    std::unique_ptr<CWebCheckThread> m_pWebCheckThread;
    QIcon m_hIcon;
    QTimer m_timers[3]; // timer 1 runs on the engine's thread; its slot here stays unused
    // The port field as the last exchange read it, and the last value in range: what USB mode
    // puts back into the hidden field.
    int m_nPort = kLowestPort;
    int m_nLastValidPort = kLowestPort;
    bool m_bInitialised = false;
    bool m_bEnding = false;
    int m_nEndResult = 0;
    bool m_bEnded = false;
    // The stop question while it is open, the phase it speaks of, and what watches that phase.
    QPointer<QMessageBox> m_pStopQuestion;
    EStopPhase m_stopQuestionPhase = EStopPhase::Idle;
    QTimer m_stopQuestionWatch;
};
