#pragma once
#include "webcheck/VersionFetch.h"
#include "webcheck/VersionFile.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// Fetches and reads the version file once, then idles in its event loop until it is asked to
// quit. It never retries, and a fetch that is not done within its limit counts as failed. The
// results, with the report of how the check went, are published all together when the work is
// done, so a reader that comes earlier sees only the initial values (and a check that has not
// finished), never a half-written text.
class CWebCheckThread : public QThread {
    Q_OBJECT
public:
    explicit CWebCheckThread(QObject* parent = nullptr);
    // Ends the event loop, and a fetch still under way, and waits for the thread.
    ~CWebCheckThread() override;

    // Set these before start().
    void SetUrl(const QString& url);
    // How long the fetch may take before the check counts as failed.
    void SetFetchLimitMs(int limitMs);

    SWebCheckResults Results() const;
    bool IsWorkDone() const { return m_bWorkDone.load(std::memory_order_acquire); }

signals:
    // Emitted from the worker once the results are published.
    void WorkDone();

protected:
    void run() override;

private:
    mutable QMutex m_mutex;
    QString m_strUrl;
    int m_nFetchLimitMs = kVersionFetchLimitMs;
    SWebCheckResults m_results;
    std::atomic<bool> m_bWorkDone{false};
};
