/*
 * A 5 ms timer looks for the active modal widget. A message box is recorded in `seen` and answered
 * from the queued answers. Any other dialog is passed to onDialog, counted and rejected.
 * m_lastHandled keeps a widget that is still showing from being handled twice.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>

namespace {
constexpr int kPollMs = 5;
}

CModalAnswerer::CModalAnswerer()
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &CModalAnswerer::Poll);
    m_timer.start();
}

CModalAnswerer::~CModalAnswerer()
{
    m_timer.stop();
}

QStringList CModalAnswerer::Texts() const
{
    QStringList texts;
    for (const SSeenBox& box : seen)
        texts << box.text;
    return texts;
}

void CModalAnswerer::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The same widget as last time is skipped, so a box left open is not answered again on the
    // next tick.
    if (!modal || modal == m_lastHandled || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_lastHandled = box;
        AnswerBox(*box);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && onDialog) {
        m_lastHandled = dialog;
        ++m_dialogsSeen;
        onDialog(*dialog);
        dialog->done(QDialog::Rejected);
    }
}

void CModalAnswerer::AnswerBox(QMessageBox& box)
{
    SSeenBox record;
    record.text = box.text();
    record.icon = box.icon();
    record.buttons = box.standardButtons();
    if (QPushButton* defaultButton = box.defaultButton())
        record.defaultButton = box.standardButton(defaultButton);
    record.box = &box;
    QMessageBox::StandardButton answer =
        record.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    record.answer = answer;
    seen.push_back(record);
    if (onBox)
        onBox(box);
    // A NoButton answer is still recorded and marked handled, but the box is left for the window
    // or the test.
    if (answer == QMessageBox::NoButton)
        return;
    // When the box has no button for the chosen answer, it is rejected instead.
    if (QAbstractButton* button = box.button(answer))
        button->click();
    else
        box.reject();
}
