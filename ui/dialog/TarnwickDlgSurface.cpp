// The window's side of the dialog surface: what the update engine does to the controls.
#include "ui/dialog/TarnwickDlg.h"

#include "ui/ColorStatic.h"
#include "ui/dialog/StatusPalette.h"
#include "ui_TarnwickDlg.h"

#include <QMessageBox>

namespace {
const char* const kMessageBoxTitle = "Tarnwick";

// A label breaks lines at "\n"; the engine's texts sometimes carry "\r\n".
QString ForDisplay(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}
} // namespace

void CTarnwickDlg::SetStatusText(const QString& text)
{
    Status().setText(ForDisplay(text));
    Status().repaint(); // the caller may keep the thread busy talking to the logger
}

void CTarnwickDlg::SetStatusKind(EStatusKind kind)
{
    const SStatusColours colours = StatusColours(kind);
    Status().SetBackColour(colours.back);
    Status().SetTextColour(colours.text);
}

void CTarnwickDlg::SetModelText(const QString& text)
{
    Model().setText(text);
    Model().repaint();
}

namespace {
// A disabled button hands the keyboard focus on to the next widget that takes it, which would be
// the version list, where it selects a row; Exit, always enabled, is where it belongs instead.
void EnableKeepingFocus(QWidget& button, QWidget& focusWhenDisabled, bool enable)
{
    if (!enable && button.hasFocus())
        focusWhenDisabled.setFocus(Qt::OtherFocusReason);
    button.setEnabled(enable);
}
} // namespace

void CTarnwickDlg::EnableDownload(bool enable)
{
    EnableKeepingFocus(*m_ui->buttonDownload, *m_ui->buttonExit, enable);
}

void CTarnwickDlg::EnableDetect(bool enable)
{
    EnableKeepingFocus(*m_ui->buttonDetect, *m_ui->buttonExit, enable);
}

void CTarnwickDlg::SetProgress(int percent)
{
    m_ui->progress->setValue(percent);
    // The figure is shown once the first frame is in; an idle bar shows no "0%".
    m_ui->progress->setTextVisible(percent > 0);
}

void CTarnwickDlg::RepaintProgress()
{
    m_ui->progress->repaint();
}

bool CTarnwickDlg::PullPortNumber(int& port)
{
    bool isNumber = false;
    const int typed = m_ui->editPort->text().trimmed().toInt(&isNumber);
    if (!isNumber) {
        QMessageBox box(QMessageBox::Warning, QLatin1String(kMessageBoxTitle),
                        QStringLiteral("Please enter an integer."), QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    port = typed; // kept even when out of range, as far as the exchange took it
    if (typed < kLowestPort || typed > kHighestPort) {
        QMessageBox box(QMessageBox::Warning, QLatin1String(kMessageBoxTitle),
                        QStringLiteral("Please enter an integer between %1 and %2.")
                            .arg(kLowestPort)
                            .arg(kHighestPort),
                        QMessageBox::Ok, this);
        box.exec();
        m_ui->editPort->setFocus();
        m_ui->editPort->selectAll();
        return false;
    }
    m_nLastValidPort = typed;
    return true;
}

void CTarnwickDlg::PushFields(int port, const QString& usbPortText)
{
    m_ui->editPort->setText(QString::asprintf("%d", port));
    m_ui->usbPort->setText(usbPortText);
}

bool CTarnwickDlg::AskYesNo(const QString& status, const QString& question)
{
    CloseOutdatedStopQuestion(); // never leave a stale stop question under the engine's own
    QMessageBox box(QMessageBox::Warning, QLatin1String(kMessageBoxTitle),
                    ForDisplay(status + QLatin1Char('\n') + question),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText); // the engine's texts carry names read from files and devices
    return box.exec() == QMessageBox::Yes;
}

void CTarnwickDlg::ShowInformation(const QString& text)
{
    CloseOutdatedStopQuestion(); // the transfer's end must not sit on a warning about it
    QMessageBox box(QMessageBox::Information, QLatin1String(kMessageBoxTitle), ForDisplay(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
