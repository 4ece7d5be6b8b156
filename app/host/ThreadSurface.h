#pragma once
#include "update/DialogSurface.h"


#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The dialog surface as the engine's thread sees it when the real surface belongs to another
// thread (the window's). Status, colours, model, buttons, fields and progress are posted and
// return at once; questions and message boxes block only the calling thread until the owner's
// thread has answered. Calls made on the owner's thread go straight through. Everything keeps
// the order in which the engine made it.
class CWorkQueue;

class CThreadSurface final : public IDialogSurface {
public:
    // `owner` lives on the thread that may touch `target` and outlives this surface.
    CThreadSurface(IDialogSurface& target, CWorkQueue& owner);

    // From now on nothing waits for the owner any more: a question waiting is answered No (and a
    // port exchange refused) at once, and later ones too. For the end, when the owner will not
    // run its loop again.
    void Detach();

    void SetStatusText(const QString& text) override;
    void SetStatusKind(EStatusKind kind) override;
    void SetModelText(const QString& text) override;
    void EnableDownload(bool enable) override;
    void EnableDetect(bool enable) override;
    void SetProgress(int percent) override;
    void RepaintProgress() override;
    bool PullPortNumber(int& port) override;
    void PushFields(int port, const QString& usbPortText) override;
    bool AskYesNo(const QString& status, const QString& question) override;
    void ShowInformation(const QString& text) override;

private:
    bool OnOwnerThread() const;
    void Post(std::function<void(IDialogSurface&)> call);
    // Runs `call` on the owner's thread and waits for it; false (the call not made, or its
    // answer no longer awaited) once detached. `call` must own everything it touches: after a
    // detach it may still run when the wait is over.
    bool Await(std::function<void(IDialogSurface&)> call);

    // What a waiting thread and the posted call share; it outlives whichever ends first.
    struct SRendezvous {
        std::mutex mutex;
        std::condition_variable answered;
        bool detached = false;
    };

    IDialogSurface& m_target;
    CWorkQueue& m_owner;
    std::shared_ptr<SRendezvous> m_rendezvous = std::make_shared<SRendezvous>();
};
