#pragma once
#include "update/DialogSurface.h"
#include "update/EngineSnapshot.h"

#include <functional>
#include <memory>

// How a front end drives the update engine that its host runs on a thread of its own: commands
// go in, a snapshot comes out, and the engine reaches the front end only through the dialog
// surface. Every call returns at once unless it says otherwise.
class IEngineCommands {
public:
    virtual ~IEngineCommands() = default;

    // Waits for the engine's thread; only while no command runs (start-up and the end).
    virtual bool AllocateImageBuffer() = 0;
    virtual void ReleaseImageBuffer() = 0;

    // Timer 1: a transfer tick every 10 ms on the engine's thread while it runs.
    virtual void StartTransferTimer() = 0;
    virtual void StopTransferTimer() = 0;
    virtual bool TransferTimerActive() const = 0;

    // The buttons. Ignored while a command or a transfer runs.
    virtual void Detect() = 0;
    virtual void Download() = 0;
    // The running command and any transfer stop at their next safe point; final.
    virtual void RequestStop() = 0;

    virtual SEngineSnapshot Snapshot() const = 0;
    // A command or a transfer is under way (from the moment it was asked for).
    virtual bool Busy() const = 0;
    // Called on the front end's thread each time the engine has become idle.
    virtual void SetIdleHandler(std::function<void()> handler) = 0;
};

// Makes the engine a front end drives, over that front end's dialog surface.
using EngineFactory = std::function<std::unique_ptr<IEngineCommands>(IDialogSurface& surface)>;
