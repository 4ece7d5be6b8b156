#pragma once
#include <QLineEdit>
#include <QWidget>

class QToolButton;

// An up-down control beside a buddy edit: its arrows, and the arrow keys in the edit, step the
// whole number in the buddy within a range.
class CUpDownButtons : public QWidget {
    Q_OBJECT
public:
    explicit CUpDownButtons(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    void SetRange(int lowest, int highest);
    int Lowest() const { return m_nLowest; }
    int Highest() const { return m_nHighest; }

    // One step up (+1) or down (-1); a text that is no number starts from the lowest value.
    void Step(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QLineEdit* m_buddy = nullptr;
    int m_nLowest = 0;
    int m_nHighest = 100;
};
