/*
 * Shows the notice that a newer updater exists. The constructor builds the form and wires OK to
 * accept, and the first showEvent runs OnInitDialog, which reads m_strLinkUrl for the link, so the
 * caller sets it before the dialog is shown.
 */
#include "ui/webcheck/DlgWebCheck.h"

#include "ui/HyperLink.h"
#include "ui_DlgWebCheck.h"
#include "webcheck/WebConfig.h"

#include <QPixmap>

// For example, " " becomes kDownloadPageUrl, while "" is returned unchanged.
QString WebCheckLinkTarget(const QString& givenUrl)
{
    // Only the single blank stands for "no address yet"; an empty address from the version
    // file is passed on as it is.
    return givenUrl == QLatin1String(" ") ? QString::fromLatin1(kDownloadPageUrl) : givenUrl;
}

CDlgWebCheck::CDlgWebCheck(QWidget* parent) : QDialog(parent), m_ui(new Ui::DlgWebCheck)
{
    m_ui->setupUi(this);
    m_ui->message->setTextFormat(Qt::PlainText);
    m_ui->picture->setPixmap(QPixmap(QStringLiteral(":/icons/information.png")));
    m_ui->linkDownload->Bind();
    connect(m_ui->buttonOk, &QPushButton::clicked, this, &QDialog::accept);
}

CDlgWebCheck::~CDlgWebCheck() = default;

CHyperLink& CDlgWebCheck::Link()
{
    return *m_ui->linkDownload;
}

QLabel& CDlgWebCheck::Message()
{
    return *m_ui->message;
}

void CDlgWebCheck::OnInitDialog()
{
    // Set first, so a direct call followed by a show fills the dialog only once.
    m_bInitialised = true;
    CHyperLink& link = Link();
    // Adds hover colouring to the link's existing style flags.
    link.SetLinkStyle(link.LinkStyle() | CHyperLink::kStyleHoverColour);
    link.SetLinkAddress(WebCheckLinkTarget(m_strLinkUrl));
    m_ui->message->setText(QStringLiteral(
        "New Updater available.\nIt is highly recommended to download and use current Updater.\n"
        "Please follow the link below to download page."));
    m_ui->buttonOk->setFocus();
}

void CDlgWebCheck::showEvent(QShowEvent* event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
