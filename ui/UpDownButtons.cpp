/*
 * Steps the whole number held in a buddy line edit, within a range. Both arrow buttons and the
 * Up/Down keys, caught by an event filter on the buddy, go through Step, which clamps the result
 * to the range set by SetRange. SetBuddy moves the filter so that only the current buddy's keys
 * are caught.
 */
#include "ui/UpDownButtons.h"

#include <QKeyEvent>
#include <QToolButton>

CUpDownButtons::CUpDownButtons(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        // Keeps keyboard focus in the buddy, where the filter catches the arrow keys.
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDownButtons::SetBuddy(QLineEdit* buddy)
{
    // Without this, the previous buddy's arrow keys would go on stepping the new buddy.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void CUpDownButtons::SetRange(int lowest, int highest)
{
    m_nLowest = lowest;
    m_nHighest = highest;
}

void CUpDownButtons::Step(int direction)
{
    if (!m_buddy)
        return;
    bool isNumber = false;
    const int current = m_buddy->text().toInt(&isNumber);
    // With the range 0 to 100, the text "100" and Up give clamp(101, 0, 100), which is 100, while
    // the text "abc" gives 0.
    const int next = isNumber ? std::clamp(current + direction, m_nLowest, m_nHighest) : m_nLowest;
    m_buddy->setText(QString::number(next));
}

bool CUpDownButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // Returning true means the edit itself never sees the arrow key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUpDownButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With an odd height such as 21, the up arrow gets 10 rows and the down arrow gets 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
