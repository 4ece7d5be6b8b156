/*
 * Lets one thread drive a dialog surface that belongs to another thread. Each setter wraps its
 * arguments in a closure and passes it to Post, which runs it at once on the owner's thread and
 * otherwise hands it to the CWorkQueue without waiting. Calls that need an answer go through Await
 * instead, which posts the closure and then blocks on the shared rendezvous until the closure
 * marks itself done or Detach sets the flag. Both paths go through the one queue, so updates and
 * questions reach the target in the order they were made.
 */
#include "app/host/ThreadSurface.h"

#include "app/host/WorkQueue.h"

#include <QThread>

#include <memory>

CThreadSurface::CThreadSurface(IDialogSurface& target, CWorkQueue& owner)
    : m_target(target), m_owner(owner)
{
}

bool CThreadSurface::OnOwnerThread() const
{
    // This compares against the queue object's thread. On that thread a call must go straight
    // through, because Await would otherwise wait on a queue that only this same blocked thread
    // can drain.
    return m_owner.thread() == QThread::currentThread();
}

void CThreadSurface::Detach()
{
    {
        // The flag is set under the mutex, so a waiter cannot check its predicate and then sleep
        // past the change. The notify then wakes every waiting Await.
        std::lock_guard<std::mutex> lock(m_rendezvous->mutex);
        m_rendezvous->detached = true;
    }
    m_rendezvous->answered.notify_all();
}

void CThreadSurface::Post(std::function<void(IDialogSurface&)> call)
{
    if (OnOwnerThread()) {
        call(m_target);
        return;
    }
    IDialogSurface* target = &m_target;
    // The closure keeps a pointer to the target rather than to this surface, so only the target
    // and the queue have to outlive the queued work.
    m_owner.Post([target, call = std::move(call)] { call(*target); });
}

bool CThreadSurface::Await(std::function<void(IDialogSurface&)> call)
{
    if (OnOwnerThread()) {
        call(m_target);
        return true;
    }
    // The local copy keeps the mutex and the condition variable alive for the posted closure, even
    // if the waiter has already returned after a detach.
    std::shared_ptr<SRendezvous> rendezvous = m_rendezvous;
    auto done = std::make_shared<bool>(false); // guarded by the rendezvous' mutex
    {
        std::lock_guard<std::mutex> lock(rendezvous->mutex);
        // Once detached, nothing is posted and the caller gets false without waiting.
        if (rendezvous->detached)
            return false;
    }
    IDialogSurface* target = &m_target;
    m_owner.Post([rendezvous, target, done, call = std::move(call)] {
        {
            std::lock_guard<std::mutex> lock(rendezvous->mutex);
            if (rendezvous->detached)
                return; // nobody waits for it, and the target may be on its way out
        }
        call(*target);
        {
            // done is stored under the lock before the notify, so a waiter that tests its
            // predicate in between cannot miss the answer.
            std::lock_guard<std::mutex> lock(rendezvous->mutex);
            *done = true;
        }
        rendezvous->answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(rendezvous->mutex);
    // The predicate ends the wait on either an answer or a detach. If both hold, done decides, so
    // an answer that arrived counts.
    rendezvous->answered.wait(lock, [&] { return *done || rendezvous->detached; });
    return *done;
}

void CThreadSurface::SetStatusText(const QString& text)
{
    Post([text](IDialogSurface& s) { s.SetStatusText(text); });
}

void CThreadSurface::SetStatusKind(EStatusKind kind)
{
    Post([kind](IDialogSurface& s) { s.SetStatusKind(kind); });
}

void CThreadSurface::SetModelText(const QString& text)
{
    Post([text](IDialogSurface& s) { s.SetModelText(text); });
}

void CThreadSurface::EnableDownload(bool enable)
{
    Post([enable](IDialogSurface& s) { s.EnableDownload(enable); });
}

void CThreadSurface::EnableDetect(bool enable)
{
    Post([enable](IDialogSurface& s) { s.EnableDetect(enable); });
}

void CThreadSurface::SetProgress(int percent)
{
    Post([percent](IDialogSurface& s) { s.SetProgress(percent); });
}

void CThreadSurface::RepaintProgress()
{
    Post([](IDialogSurface& s) { s.RepaintProgress(); });
}

void CThreadSurface::PushFields(int port, const QString& usbPortText)
{
    Post([port, usbPortText](IDialogSurface& s) { s.PushFields(port, usbPortText); });
}

bool CThreadSurface::PullPortNumber(int& port)
{
    struct SExchange {
        int port = 0;
        bool valid = false;
    };
    auto exchange = std::make_shared<SExchange>();
    exchange->port = port;
    // The exchange is shared because the closure may outlive this frame after a detach. If Await
    // fails, the caller's port is left unchanged.
    if (!Await([exchange](IDialogSurface& s) { exchange->valid = s.PullPortNumber(exchange->port); }))
        return false;
    port = exchange->port;
    return exchange->valid;
}

bool CThreadSurface::AskYesNo(const QString& status, const QString& question)
{
    auto yes = std::make_shared<bool>(false);
    // This is false both for a No and for a detach that came before any answer.
    return Await([status, question, yes](IDialogSurface& s) { *yes = s.AskYesNo(status, question); }) &&
           *yes;
}

void CThreadSurface::ShowInformation(const QString& text)
{
    // The result is dropped: once detached, the caller simply goes on without a message.
    Await([text](IDialogSurface& s) { s.ShowInformation(text); });
}
