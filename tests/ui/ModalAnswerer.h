#pragma once
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

// Answers the modal boxes the window opens while a test drives it and writes down what each
// one said. It looks for the active modal widget every few milliseconds, also inside the nested
// loops of the boxes themselves, so a box opened deep inside a handler is answered too.
class CModalAnswerer : public QObject {
public:
    struct SSeenBox {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton answer = QMessageBox::NoButton; // NoButton: left open
        QPointer<QMessageBox> box; // null once the box is gone
    };

    CModalAnswerer();
    ~CModalAnswerer() override;

    // Answers for the next boxes, in order. A box without a queued answer gets OK, or No when it
    // has no OK: the safe way out.
    void Answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }
    // Leaves the next box open, for the window to close or a test to answer.
    void LeaveOpen() { m_answers.push_back(QMessageBox::NoButton); }
    // Sees each message box before it is answered.
    std::function<void(QMessageBox&)> onBox;
    // Sees any other modal dialog (the new-updater dialog); the dialog is closed afterwards.
    std::function<void(QDialog&)> onDialog;

    std::vector<SSeenBox> seen;
    QStringList Texts() const;
    int DialogsSeen() const { return m_dialogsSeen; }

private:
    void Poll();
    void AnswerBox(QMessageBox& box);

    QTimer m_timer;
    std::deque<QMessageBox::StandardButton> m_answers;
    QPointer<QWidget> m_lastHandled;
    int m_dialogsSeen = 0;
};
