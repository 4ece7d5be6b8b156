/*
 * Drives a transfer with the real transfer pump inside a local event loop. The loop ends either
 * when the pump reports the transfer over or when a single-shot limit timer fires first.
 */
#include "RealTimeDownload.h"

#include "update/TransferPump.h"
#include "update/UpdateEngine.h"

#include <QEventLoop>
#include <QTimer>

bool RunDownloadInRealTime(CUpdateEngine& engine, int limitMs)
{
    engine.OnDownload();
    // Download armed no transfer, so there is no loop to run.
    if (engine.Snapshot().transferState == kTransferIdle)
        return true;
    return RunTransferInRealTime(engine, limitMs);
}

bool RunTransferInRealTime(CUpdateEngine& engine, int limitMs, const std::function<void()>& beforeTick,
                           const std::function<void()>& afterTick)
{
    if (engine.Snapshot().transferState == kTransferIdle)
        return true;
    QEventLoop loop;
    CTransferPump pump(engine);
    pump.beforeTick = beforeTick;
    pump.afterTick = afterTick;
    pump.onTransferEnded = [&loop] { loop.quit(); };
    bool overran = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        overran = true;
        loop.quit();
    });
    pump.Start();
    limit.start(limitMs);
    loop.exec();
    // The pump stops before StopTransfer, so no further tick runs once the limit has passed.
    pump.Stop();
    if (overran)
        engine.StopTransfer();
    return !overran;
}
