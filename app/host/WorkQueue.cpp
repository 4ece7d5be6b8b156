/*
 * Keeps posted closures in a mutex-guarded deque and sends Qt one queued wake-up per Post. Each
 * RunPosted pops and runs the oldest closure outside the lock, so work runs in posting order on
 * the object's thread.
 */
#include "app/host/WorkQueue.h"

#include <QMetaObject>

void CWorkQueue::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void CWorkQueue::RunPosted()
{
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_work.empty())
            return; // an earlier wake-up ran this work already
        work = std::move(m_work.front());
        m_work.pop_front();
    }
    work();
}
