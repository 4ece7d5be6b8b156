#include "update/TransferPump.h"

#include "update/UpdateEngine.h"

CTransferPump::CTransferPump(CUpdateEngine& engine) : m_engine(engine)
{
    // A coarse timer may fire up to 5 % late; a transfer is bound to the tick, so that would
    // show in its length.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(static_cast<int>(kTransferTickMs));
    connect(&m_timer, &QTimer::timeout, this, &CTransferPump::Tick);
}

void CTransferPump::Tick()
{
    const bool wasArmed = m_engine.Snapshot().transferState != kTransferIdle;
    if (beforeTick)
        beforeTick();
    m_engine.TransferTick();
    if (afterTick)
        afterTick();
    if (wasArmed && m_engine.Snapshot().transferState == kTransferIdle && onTransferEnded)
        onTransferEnded();
}

int PumpTransferOnOwnClock(CUpdateEngine& engine, int maxTicks,
                           const std::function<void(uint32_t ms)>& advanceMs)
{
    int ticks = 0;
    while (ticks < maxTicks && engine.Snapshot().transferState == kTransferArmed) {
        advanceMs(kTransferTickMs);
        engine.TransferTick();
        ++ticks;
    }
    return ticks;
}
