#include "ui/dialog/TarnwickDlg.h"

#include "settings/Settings.h"
#include "catalogue/ModelTable.h"
#include "ui/ColorListCtrl.h"
#include "ui/ColorStatic.h"
#include "ui/HyperLink.h"
#include "ui_TarnwickDlg.h"
#include "update/UpdateEngine.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"
#include "ui/webcheck/DlgWebCheck.h"
#include "ui/webcheck/OnlineResultsView.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

namespace {
constexpr int kStatusFontPoints = 12;
constexpr int kModelFontPoints = 10;
const char* const kFontFace = "Arial";

QString ExitWarningText()
{
    return QStringLiteral("Warning, data transfer in progress.\r\n"
                          "Terminating the transfer before completion\r\n"
                          "will result in unpredictable logger operation.\r\n"
                          "\r\n"
                          "Are you sure you want to exit?");
}
} // namespace

CTarnwickDlg::CTarnwickDlg(SAppSettings& settings, IClock& clock, SerialDeviceFactory devices,
                           const CEnumSerialPorts& ports, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      m_ui(new Ui::TarnwickDlg), m_settings(settings),
      m_pEngine(std::make_unique<CUpdateEngine>(*this, clock, settings, std::move(devices), ports))
{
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
    const int periods[3] = {kTransferTimerMs, kOnlineResultsTimerMs, kBlinkTimerMs};
    for (int id = kTransferTimer; id <= kBlinkTimer; ++id) {
        TimerOf(id).setInterval(periods[id - 1]);
        connect(&TimerOf(id), &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
}

CTarnwickDlg::~CTarnwickDlg()
{
    for (QTimer& timer : m_timers)
        timer.stop();
}

QTimer& CTarnwickDlg::TimerOf(int timerId)
{
    return m_timers[timerId - 1];
}

bool CTarnwickDlg::TimerActive(int timerId) const
{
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
    CUpdateEngine& engine = *m_pEngine;
    DoDataExchange(false);
    setWindowIcon(m_hIcon);

    CHyperLink& link = Link();
    link.SetLinkStyle(link.LinkStyle() | CHyperLink::kStyleHoverColour);
    link.SetLinkAddress(QLatin1String(kDownloadPageUrl));
    engine.m_bModelKnown = 0;

    Model().setFont(m_fontModel.Font());
    Status().setFont(m_fontStatus.Font());
    Model().SetTextColour(kModelTextColour);
    Model().SetBackColour(kWhite);
    Status().SetTextColour(kBlackText);
    Status().SetBackColour(kWhite);
    Model().setText(QStringLiteral("- - -"));
    m_ui->highlightNote->SetTextColour(kHighlightNoteColour);
    m_ui->highlightNote->hide();

    engine.m_nPort = 1;
    engine.m_strUsbPort = QStringLiteral(" ");
    m_ui->spinPort->SetRange(kLowestPort, kHighestPort);
    if (m_settings.m_nPortNum < kLowestPort || m_settings.m_nPortNum > kHighestPort)
        m_settings.m_nPortNum = kLowestPort;
    m_ui->editPort->setText(QString::asprintf("%d", m_settings.m_nPortNum));
    const bool usb = m_settings.m_bUseUSBPort != 0;
    m_ui->radioUsb->setChecked(usb);
    m_ui->radioRs232->setChecked(!usb);
    ShowPortControls(!usb);

    engine.m_fImageVersion = 0.0f;
    engine.m_nLoggerType = 0;
    engine.m_strModelName = QStringLiteral("Unknown");
    const QString ownVersion = QString::asprintf("%.2f", double(kUpdaterVersion));
    m_ui->updaterVersion->setText(ownVersion);
    SetStatusText(CheckWebsiteStatusText());
    m_ui->versionsTitle->setText(QStringLiteral("Updater firmware versions:\n") + ownVersion);

    engine.m_nTransferState = kTransferIdle;
    if (!m_allocateImageBuffer()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tarnwick"),
                        QStringLiteral("Cannot initialize data buffer"), QMessageBox::Ok, this);
        box.exec();
        EnableDownload(false);
        return;
    }
    TimerOf(kTransferTimer).start();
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
        PushFields(m_pEngine->m_nPort, m_pEngine->m_strUsbPort);
        return true;
    }
    if (!PullPortNumber(m_pEngine->m_nPort))
        return false;
    m_pEngine->m_strUsbPort = m_ui->usbPort->text();
    return true;
}

void CTarnwickDlg::ShowPortControls(bool rs232)
{
    m_ui->editPort->setVisible(rs232);
    m_ui->spinPort->setVisible(rs232);
    m_ui->usbPort->setVisible(!rs232);
}

bool CTarnwickDlg::KeepModeDuringTransfer()
{
    // The transfer reads the mode at every tick: a switch halfway would send the rest of the
    // image with the other mode's framing and end rules, so the radio buttons stay as they were.
    if (m_pEngine->m_nTransferState == kTransferIdle)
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
    ShowPortControls(false);
    m_settings.m_bUseUSBPort = 1;
}

void CTarnwickDlg::OnDetect()
{
    m_pEngine->OnDetect();
}

void CTarnwickDlg::OnDownload()
{
    m_pEngine->OnDownload();
}

void CTarnwickDlg::OnTimer(int timerId)
{
    switch (timerId) {
    case kTransferTimer:
        m_pEngine->TransferTick();
        break;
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

bool CTarnwickDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The notice acts like a link: a left click opens the new-updater dialog.
    if (watched == m_ui->newVersion && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnNewVersionClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool CTarnwickDlg::ConfirmEndOfTransfer()
{
    if (m_pEngine->m_nTransferState != kTransferArmed)
        return true;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnwick"), ExitWarningText(),
                    QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
}

bool CTarnwickDlg::ConfirmAndCleanUp(bool validatePortFirst)
{
    if (!ConfirmEndOfTransfer())
        return false;
    // Exit refuses a bad port number before anything is released, so the dialog stays whole;
    // Close goes on with what the exchange managed to read.
    if (!DoDataExchange(true) && validatePortFirst)
        return false;
    if (m_ui->radioRs232->isChecked()) {
        m_settings.m_bUseUSBPort = 0;
        m_settings.m_nPortNum = m_pEngine->m_nPort;
    } else {
        m_settings.m_bUseUSBPort = 1;
    }
    m_pEngine->StopTransfer();
    for (QTimer& timer : m_timers)
        timer.stop();
    m_pEngine->ReleaseImageBuffer();
    m_saveSettings(m_settings);
    return true;
}

void CTarnwickDlg::OnExit()
{
    if (m_bEnded || !ConfirmAndCleanUp(true))
        return;
    m_bEnded = true;
    QDialog::done(QDialog::Accepted);
}

void CTarnwickDlg::reject()
{
    OnExit();
}

void CTarnwickDlg::closeEvent(QCloseEvent* event)
{
    if (!m_bEnded && !ConfirmAndCleanUp(false)) {
        event->ignore();
        return;
    }
    m_bEnded = true;
    event->accept();
    QDialog::done(QDialog::Rejected);
}
