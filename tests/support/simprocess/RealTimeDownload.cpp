#include "RealTimeDownload.h"

#include "update/UpdateEngine.h"

#include <QEventLoop>
#include <QTimer>

bool RunDownloadInRealTime(CUpdateEngine& engine, int limitMs)
{
    engine.OnDownload();
    if (engine.Snapshot().transferState == kTransferIdle)
        return true;
    return RunTransferInRealTime(engine, limitMs);
}

bool RunTransferInRealTime(CUpdateEngine& engine, int limitMs, const std::function<void()>& beforeTick,
                           const std::function<void()>& afterTick)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTransferTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (beforeTick)
            beforeTick();
        engine.TransferTick();
        if (afterTick)
            afterTick();
        if (engine.Snapshot().transferState == kTransferIdle)
            loop.quit();
    });
    bool overran = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        overran = true;
        loop.quit();
    });
    tick.start();
    limit.start(limitMs);
    loop.exec();
    tick.stop();
    if (overran)
        engine.StopTransfer();
    return !overran;
}
