#pragma once
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Work handed to the thread a queue belongs to. The work itself travels through a queue under a
// standard mutex, and only a bare wake-up goes through Qt's event queue: the hand-over is then
// one that every tool, ThreadSanitizer included, can see.
class CWorkQueue final : public QObject {
    Q_OBJECT
public:
    // Runs `work` on this queue's thread, after everything posted before it.
    void Post(std::function<void()> work);

private:
    Q_INVOKABLE void RunPosted();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};
