#include "ui/dialog/TarnwickDlg.h"

#include "settings/Settings.h"
#include "catalogue/ModelTable.h"
#include "ui/ColorListCtrl.h"
#include "ui/ColorStatic.h"
#include "ui/HyperLink.h"
#include "ui/dialog/StatusPalette.h"
#include "ui_TarnwickDlg.h"
#include "update/OutcomeText.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"
#include "ui/webcheck/DlgWebCheck.h"
#include "ui/webcheck/OnlineResultsView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {
constexpr int kStatusFontPoints = 12;
constexpr int kModelFontPoints = 10;
const char* const kFontFace = "Arial";
// How soon an open stop question notices that its command has moved on or ended: well below
// what a user reads in, and a negligible load while the box is open.
constexpr int kStopQuestionWatchMs = 50;

QString StopBeforeSwitchText()
{
    return QStringLiteral("Stop now? The logger is left as it was.");
}

// The switch to the bootloader has been sent: a stop comes between two frames of the transfer,
// never within one, so what is left is known and a new Download repairs it.
QString TransferWarningText()
{
    return QStringLiteral("Warning, data transfer in progress.\n"
                          "Stopping now ends it before the next frame. The logger is left in its "
                          "bootloader with a partial image: run Download again to complete the "
                          "update.\n"
                          "\n"
                          "Are you sure you want to exit?");
}
} // namespace

CTarnwickDlg::CTarnwickDlg(SAppSettings& settings, const EngineFactory& makeEngine,
                           QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      m_ui(new Ui::TarnwickDlg), m_settings(settings), m_pEngine(makeEngine(*this))
{
    m_pEngine->SetIdleHandler([this] { OnEngineIdle(); });
    m_ui->setupUi(this);
    m_fontStatus.MakeFont(QLatin1String(kFontFace), kStatusFontPoints);
    m_fontModel.MakeFont(QLatin1String(kFontFace), kModelFontPoints);
    m_hIcon = QIcon(QStringLiteral(":/icons/tarnwick.png"));
    m_ui->picture->setPixmap(QPixmap(QStringLiteral(":/icons/information.png")));
    m_ui->link->Bind();
    m_ui->editPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_ui->spinPort->SetBuddy(m_ui->editPort);
    m_ui->newVersion->installEventFilter(this);
    // A focused button takes Return before the dialog sees it.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->installEventFilter(this);

    m_readOnlineResults = [this] {
        return m_pWebCheckThread ? m_pWebCheckThread->Results() : SWebCheckResults{};
    };
    m_saveSettings = [](SAppSettings& s) { ExchangeSettings(s, 0); };
    m_allocateImageBuffer = [this] { return m_pEngine->AllocateImageBuffer(); };

    connect(m_ui->buttonDetect, &QPushButton::clicked, this, &CTarnwickDlg::OnDetect);
    connect(m_ui->buttonDownload, &QPushButton::clicked, this, &CTarnwickDlg::OnDownload);
    connect(m_ui->buttonExit, &QPushButton::clicked, this, &CTarnwickDlg::OnExit);
    connect(m_ui->radioRs232, &QRadioButton::clicked, this, &CTarnwickDlg::OnRadioRs232);
    connect(m_ui->radioUsb, &QRadioButton::clicked, this, &CTarnwickDlg::OnRadioUsb);
    const int periods[3] = {0, kOnlineResultsTimerMs, kBlinkTimerMs};
    for (int id = kOnlineResultsTimer; id <= kBlinkTimer; ++id) {
        TimerOf(id).setInterval(periods[id - 1]);
        connect(&TimerOf(id), &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    m_stopQuestionWatch.setInterval(kStopQuestionWatchMs);
    connect(&m_stopQuestionWatch, &QTimer::timeout, this, &CTarnwickDlg::CloseOutdatedStopQuestion);
}

CTarnwickDlg::~CTarnwickDlg()
{
    for (QTimer& timer : m_timers)
        timer.stop();
    m_stopQuestionWatch.stop();
    // The engine's thread ends before the widgets its surface calls reach go.
    m_pEngine.reset();
}

QTimer& CTarnwickDlg::TimerOf(int timerId)
{
    return m_timers[timerId - 1];
}

bool CTarnwickDlg::TimerActive(int timerId) const
{
    if (timerId == kTransferTimer)
        return m_pEngine->TransferTimerActive();
    return m_timers[timerId - 1].isActive();
}

CColorStatic& CTarnwickDlg::Status() { return *m_ui->status; }
CColorStatic& CTarnwickDlg::Model() { return *m_ui->model; }
CColorListCtrl& CTarnwickDlg::VersionList() { return *m_ui->versionList; }
CHyperLink& CTarnwickDlg::Link() { return *m_ui->link; }

void CTarnwickDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CTarnwickDlg::OnInitDialog()
{
    m_bInitialised = true;
    DoDataExchange(false);
    setWindowIcon(m_hIcon);

    CHyperLink& link = Link();
    link.SetLinkStyle(link.LinkStyle() | CHyperLink::kStyleHoverColour);
    link.SetLinkAddress(QLatin1String(kDownloadPageUrl));

    Model().setFont(m_fontModel.Font());
    Status().setFont(m_fontStatus.Font());
    Model().SetTextColour(kModelTextColour);
    Model().SetBackColour(kWhite);
    SetStatusKind(EStatusKind::Working);
    Model().setText(QStringLiteral("- - -"));
    m_ui->highlightNote->SetTextColour(kHighlightNoteColour);
    m_ui->highlightNote->hide();

    m_ui->spinPort->SetRange(kLowestPort, kHighestPort);
    ApplyStartDefaults(m_settings);
    m_nLastValidPort = m_settings.m_nPortNum;
    m_ui->editPort->setText(QString::asprintf("%d", m_settings.m_nPortNum));
    const bool usb = m_settings.m_bUseUSBPort != 0;
    m_ui->radioUsb->setChecked(usb);
    m_ui->radioRs232->setChecked(!usb);
    ShowPortControls(!usb);

    const QString ownVersion = QString::asprintf("%.2f", double(kUpdaterVersion));
    m_ui->updaterVersion->setText(ownVersion);
    SetStatusText(CheckWebsiteStatusText());
    m_ui->versionsTitle->setText(QStringLiteral("Updater firmware versions:\n") + ownVersion);

    if (!m_allocateImageBuffer()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tarnwick"),
                        QStringLiteral("Cannot initialize data buffer"), QMessageBox::Ok, this);
        box.exec();
        EnableDownload(false);
        return;
    }
    m_pEngine->StartTransferTimer();
    m_online.m_fOnlineUpdaterVersion = 0.0f;
    m_online.m_strDownloadURL = QStringLiteral(" ");
    m_ui->newVersion->hide();
    ShowCheckingRow(VersionList());
    if (m_bWebCheck)
        StartVersionCheck();
    TimerOf(kOnlineResultsTimer).start();
    TimerOf(kBlinkTimer).start();
}

void CTarnwickDlg::StartVersionCheck()
{
    m_pWebCheckThread = std::make_unique<CWebCheckThread>();
    m_pWebCheckThread->SetUrl(VersionFileUrl());
    m_pWebCheckThread->start();
}

bool CTarnwickDlg::DoDataExchange(bool saveAndValidate)
{
    if (!saveAndValidate) {
        const SEngineSnapshot engine = m_pEngine->Snapshot();
        PushFields(engine.port, engine.usbPortText);
        return true;
    }
    return PullPortNumber(m_nPort);
}

void CTarnwickDlg::ShowPortControls(bool rs232)
{
    m_ui->editPort->setVisible(rs232);
    m_ui->spinPort->setVisible(rs232);
    m_ui->usbPort->setVisible(!rs232);
}

bool CTarnwickDlg::KeepModeDuringTransfer()
{
    // A command reads the mode as it goes, and the field the user would switch to is the one
    // it uses: the radio buttons stay as they were until the command and its transfer end.
    if (!m_pEngine->Busy())
        return false;
    const bool usb = m_settings.m_bUseUSBPort != 0;
    m_ui->radioUsb->setChecked(usb);
    m_ui->radioRs232->setChecked(!usb);
    return true;
}

void CTarnwickDlg::OnRadioRs232()
{
    if (KeepModeDuringTransfer())
        return;
    ShowPortControls(true);
    m_settings.m_bUseUSBPort = 0;
}

void CTarnwickDlg::OnRadioUsb()
{
    if (KeepModeDuringTransfer())
        return;
    // The port field is hidden in USB mode: a bad value left there would make Exit complain
    // about a field the user cannot see.
    bool isNumber = false;
    const int typed = m_ui->editPort->text().trimmed().toInt(&isNumber);
    if (!isNumber || typed < kLowestPort || typed > kHighestPort)
        m_ui->editPort->setText(QString::asprintf("%d", m_nLastValidPort));
    ShowPortControls(false);
    m_settings.m_bUseUSBPort = 1;
}

void CTarnwickDlg::OnDetect()
{
    m_pEngine->Detect();
}

void CTarnwickDlg::OnDownload()
{
    m_pEngine->Download();
}

void CTarnwickDlg::OnTimer(int timerId)
{
    switch (timerId) {
    case kOnlineResultsTimer:
        ShowOnlineResults();
        break;
    case kBlinkTimer:
        BlinkCheckingCell(VersionList());
        break;
    default:
        break;
    }
}

void CTarnwickDlg::ShowOnlineResults()
{
    SOnlineResultsWidgets widgets{VersionList(), *m_ui->newVersion, *m_ui->highlightNote, *this};
    ::ShowOnlineResults(m_bWebCheck ? m_readOnlineResults() : SWebCheckResults{}, m_online,
                        m_settings, widgets);
    TimerOf(kOnlineResultsTimer).stop();
    TimerOf(kBlinkTimer).stop();
}

void CTarnwickDlg::OnNewVersionClicked()
{
    CDlgWebCheck dialog(this);
    dialog.m_strLinkUrl = m_online.m_strDownloadURL;
    dialog.exec();
}

bool CTarnwickDlg::IsStrayReturn(QEvent* event) const
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && m_pEngine->Busy();
}

void CTarnwickDlg::keyPressEvent(QKeyEvent* event)
{
    // Exit is the default button: Return would end the window and abandon the update.
    if (IsStrayReturn(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CTarnwickDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (IsStrayReturn(event))
        return true;
    // The notice acts like a link: a left click opens the new-updater dialog.
    if (watched == m_ui->newVersion && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnNewVersionClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

CTarnwickDlg::EStopPhase CTarnwickDlg::StopPhase() const
{
    const SEngineSnapshot engine = m_pEngine->Snapshot();
    if (engine.transferState != kTransferIdle || (engine.commandRunning && engine.loggerChanged))
        return EStopPhase::AfterSwitch;
    return engine.commandRunning ? EStopPhase::BeforeSwitch : EStopPhase::Idle;
}

int CTarnwickDlg::AskStop(EStopPhase phase)
{
    const bool afterSwitch = phase == EStopPhase::AfterSwitch;
    QMessageBox box(afterSwitch ? QMessageBox::Critical : QMessageBox::Question,
                    QStringLiteral("Tarnwick"),
                    afterSwitch ? TransferWarningText() : StopBeforeSwitchText(),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    // Going on is the safe answer: a key pressed by mistake must not stop an update.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    m_pStopQuestion = &box;
    m_stopQuestionPhase = phase;
    m_stopQuestionWatch.start();
    const int answer = box.exec();
    m_stopQuestionWatch.stop();
    m_pStopQuestion = nullptr;
    return answer;
}

void CTarnwickDlg::CloseOutdatedStopQuestion()
{
    if (m_pStopQuestion && StopPhase() != m_stopQuestionPhase)
        m_pStopQuestion->done(QMessageBox::NoButton);
}

bool CTarnwickDlg::ConfirmStop()
{
    EStopPhase phase = StopPhase();
    if (phase == EStopPhase::Idle)
        return true;
    for (;;) {
        const int answer = AskStop(phase);
        const EStopPhase now = StopPhase();
        if (answer == QMessageBox::No)
            return false;
        // A Yes stands unless the command crossed the switch while it was given: then the
        // logger would not be left as the question said.
        if (answer == QMessageBox::Yes && (now == phase || now == EStopPhase::Idle))
            return true;
        if (now == EStopPhase::Idle)
            return false; // it ended on its own: the window stays and shows how
        phase = now;
    }
}

bool CTarnwickDlg::ConfirmEnd(bool validatePortFirst)
{
    if (!ConfirmStop())
        return false;
    // Exit refuses a bad port number before anything is released, so the dialog stays whole;
    // Close goes on with what the exchange managed to read.
    return DoDataExchange(true) || !validatePortFirst;
}

void CTarnwickDlg::EndWhenStopped(int result)
{
    m_bEnding = true;
    m_nEndResult = result;
    if (!m_pEngine->Busy()) {
        Finish(result);
        return;
    }
    // The window goes on answering while the engine reaches its next safe point.
    m_pEngine->RequestStop();
}

void CTarnwickDlg::OnEngineIdle()
{
    if (m_bEnding && !m_bEnded) {
        Finish(m_nEndResult);
        return;
    }
    // The engine's status says that the port would not open; the line below it says why.
    const QString why = OpenRefusalText(m_pEngine->Snapshot());
    if (!why.isEmpty() && !Status().text().endsWith(why))
        SetStatusText(Status().text() + QLatin1Char('\n') + why);
}

void CTarnwickDlg::Finish(int result)
{
    if (m_ui->radioRs232->isChecked()) {
        m_settings.m_bUseUSBPort = 0;
        m_settings.m_nPortNum = m_nPort;
    } else {
        m_settings.m_bUseUSBPort = 1;
    }
    m_pEngine->StopTransferTimer();
    for (QTimer& timer : m_timers)
        timer.stop();
    m_pEngine->ReleaseImageBuffer();
    m_saveSettings(m_settings);
    m_bEnded = true;
    QDialog::done(result);
}

void CTarnwickDlg::OnExit()
{
    if (m_bEnded || m_bEnding || !ConfirmEnd(true))
        return;
    EndWhenStopped(QDialog::Accepted);
}

void CTarnwickDlg::reject()
{
    OnExit();
}

void CTarnwickDlg::closeEvent(QCloseEvent* event)
{
    if (!m_bEnded) {
        event->ignore(); // the dialog ends through Finish, now or once the engine has stopped
        if (m_bEnding || !ConfirmEnd(false))
            return;
        EndWhenStopped(QDialog::Rejected);
        if (!m_bEnded)
            return;
    }
    event->accept();
}
