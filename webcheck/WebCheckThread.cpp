/*
 * Runs the single check on the worker thread. The address and limit are copied under the mutex,
 * and the results are built locally, then stored under it in one assignment. After that, the flag
 * and WorkDone mark them ready.
 */
#include "webcheck/WebCheckThread.h"

#include "webcheck/VersionFetch.h"

#include <QMutexLocker>

CWebCheckThread::CWebCheckThread(QObject* parent) : QThread(parent) {}

CWebCheckThread::~CWebCheckThread()
{
    quit();
    wait();
}

void CWebCheckThread::SetUrl(const QString& url)
{
    QMutexLocker lock(&m_mutex);
    m_strUrl = url;
}

void CWebCheckThread::SetFetchLimitMs(int limitMs)
{
    QMutexLocker lock(&m_mutex);
    m_nFetchLimitMs = limitMs;
}

SWebCheckResults CWebCheckThread::Results() const
{
    QMutexLocker lock(&m_mutex);
    return m_results;
}

void CWebCheckThread::run()
{
    QString url;
    int limitMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        url = m_strUrl;
        limitMs = m_nFetchLimitMs;
    }
    SWebCheckResults found;
    QByteArray body;
    if (FetchVersionFile(url, body, found.m_check, limitMs))
        ReadVersionFileBody(body, found);
    {
        QMutexLocker lock(&m_mutex);
        m_results = found;
    }
    // The release store pairs with IsWorkDone's acquire load, so a reader that sees true also sees
    // the stored results.
    m_bWorkDone.store(true, std::memory_order_release);
    emit WorkDone();
    exec();
}
