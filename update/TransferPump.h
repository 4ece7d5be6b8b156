#pragma once
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class CUpdateEngine;

// Timer 1's period: one transfer tick, so at most one frame, this often.
inline constexpr uint32_t kTransferTickMs = 10;

// Timer 1: ticks an engine every kTransferTickMs on the thread the pump belongs to. A tick does
// nothing while no transfer is armed, so the pump may run for the engine's whole life, as the
// window's timer does. After a tick that ended a transfer, `onTransferEnded` runs.
class CTransferPump final : public QObject {
public:
    explicit CTransferPump(CUpdateEngine& engine);

    void Start() { m_timer.start(); }
    void Stop() { m_timer.stop(); }
    bool IsActive() const { return m_timer.isActive(); }

    std::function<void()> onTransferEnded;
    // Around every tick, for a caller that measures them (either may be empty).
    std::function<void()> beforeTick;
    std::function<void()> afterTick;

private:
    void Tick();

    CUpdateEngine& m_engine;
    QTimer m_timer;
};

// Timer 1 for a caller that keeps its own time, a virtual clock: while the transfer is armed,
// and at most `maxTicks` times, `advanceMs(kTransferTickMs)` moves that time on by one period
// and the engine ticks. Returns the ticks run.
int PumpTransferOnOwnClock(CUpdateEngine& engine, int maxTicks,
                           const std::function<void(uint32_t ms)>& advanceMs);
