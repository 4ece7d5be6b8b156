/*
 * Drives one Download with real timers, as the window does. OnDownload runs first; if it leaves
 * the transfer idle, the function returns true at once. Otherwise a repeating timer calls
 * TransferTick every kTransferTickMs until the state is idle. A single-shot limit timer can end
 * the loop earlier, in which case StopTransfer runs and the function returns false.
 */
#include "RealTimeDownload.h"

#include "update/UpdateEngine.h"

#include <QEventLoop>
#include <QTimer>

bool RunDownloadInRealTime(CUpdateEngine& engine, int limitMs)
{
    engine.OnDownload();
    if (engine.m_nTransferState == kTransferIdle)
        return true;

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTransferTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        engine.TransferTick();
        if (engine.m_nTransferState == kTransferIdle)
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
