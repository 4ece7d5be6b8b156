/*
 * Runs one CUpdateEngine on a QThread of its own and turns the front end's calls into work for
 * that thread. Setup calls go through RunAndWait, which blocks until the engine thread has run
 * them. Commands and the transfer pump go through Post and return at once. m_bBusy admits one
 * command at a time. SettleAfter clears it once the snapshot shows no command and an idle
 * transfer, writes the Download's service-record line, and posts the idle handler back through
 * m_toFrontEnd.
 */
#include "app/host/EngineHost.h"

#include "app/host/ThreadSurface.h"
#include "update/ServiceRecord.h"
#include "update/TransferPump.h"

#include <condition_variable>
#include <mutex>


CEngineHost::CEngineHost(IDialogSurface& surface, ESurfaceCalls calls, IClock& clock,
                         SAppSettings& settings, SerialDeviceFactory devices,
                         const CEnumSerialPorts& ports)
    : m_settings(settings)
{
    IDialogSurface* engineSurface = &surface;
    // The forwarder is made before the engine, which keeps a reference to whichever surface it
    // gets.
    if (calls == ESurfaceCalls::PostedToHostThread) {
        m_forwarder = std::make_unique<CThreadSurface>(surface, m_toFrontEnd);
        engineSurface = m_forwarder.get();
    }
    m_engine = std::make_unique<CUpdateEngine>(*engineSurface, clock, settings, std::move(devices),
                                               ports);
    m_thread.setObjectName(QStringLiteral("logger"));
    // Made here and moved, so its posted work runs on m_thread. It is deleted only after the
    // thread has ended.
    m_toEngine = new CWorkQueue;
    m_toEngine->moveToThread(&m_thread);
    m_thread.start();
}

CEngineHost::~CEngineHost()
{
    // Nothing may wait for this thread any more: a question still open is answered No, and a
    // pause or a transfer stops at its next safe point.
    if (m_forwarder)
        m_forwarder->Detach();
    m_engine->RequestStop();
    RunAndWait([this] {
        delete m_pump;
        m_pump = nullptr;
    });
    m_thread.quit();
    m_thread.wait();
    delete m_toEngine;
}

void CEngineHost::Post(std::function<void()> work)
{
    m_toEngine->Post(std::move(work));
}

void CEngineHost::RunAndWait(std::function<void()> work)
{
    // On the engine thread itself, posting and waiting would block forever, since the thread could
    // never reach the posted work.
    if (QThread::currentThread() == &m_thread) {
        work();
        return;
    }
    // The caller's locals may be captured by reference because the caller does not return until
    // done is set. Setting done under the mutex keeps the predicate wait from missing the notify.
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    m_toEngine->Post([&] {
        work();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    doneChanged.wait(lock, [&] { return done; });
}

void CEngineHost::SetImageLoader(ImageLoader loader)
{
    // The loader is captured by reference: RunAndWait returns only after the move has happened.
    RunAndWait([this, &loader] { m_engine->SetImageLoader(std::move(loader)); });
}

void CEngineHost::KeepServiceRecord(const QString& frontEnd)
{
    RunAndWait([this, frontEnd] { m_strRecordFrontEnd = frontEnd; });
}

void CEngineHost::SetDownloadOptions(const SDownloadOptions& options)
{
    RunAndWait([this, options] { m_engine->SetDownloadOptions(options); });
}

bool CEngineHost::AllocateImageBuffer()
{
    bool allocated = false;
    RunAndWait([this, &allocated] { allocated = m_engine->AllocateImageBuffer(); });
    return allocated;
}

void CEngineHost::ReleaseImageBuffer()
{
    RunAndWait([this] { m_engine->ReleaseImageBuffer(); });
}

void CEngineHost::StartTransferTimer()
{
    // The flag is set on the caller's thread, so TransferTimerActive reports the request before
    // the engine thread runs it.
    m_bTimerActive = true;
    Post([this] {
        if (!m_pump) {
            // The pump is made lazily on the engine thread. The end of its transfer settles the
            // host the same way a finished command does.
            m_pump = new CTransferPump(*m_engine);
            m_pump->onTransferEnded = [this] { SettleAfter(true); };
        }
        m_pump->Start();
    });
}

void CEngineHost::StopTransferTimer()
{
    m_bTimerActive = false;
    Post([this] {
        if (m_pump)
            m_pump->Stop();
    });
}

void CEngineHost::Detect()
{
    StartCommand(&CUpdateEngine::OnDetect);
}

void CEngineHost::Download()
{
    StartCommand(&CUpdateEngine::OnDownload);
}

void CEngineHost::StartCommand(void (CUpdateEngine::*command)())
{
    bool idle = false;
    // Busy flips from false to true in one step. A Detect or Download arriving while busy is
    // dropped, not queued.
    if (!m_bBusy.compare_exchange_strong(idle, true))
        return; // one command or transfer at a time, as the disabled buttons say
    Post([this, command] {
        // Data for the record is gathered only when KeepServiceRecord named a front end, and is
        // taken before the command runs.
        if (command == &CUpdateEngine::OnDownload && !m_strRecordFrontEnd.isEmpty()) {
            const std::lock_guard lock(m_recordLock);
            m_bDownloadUnderWay = true;
            m_bDownloadUsb = m_settings.m_bUseUSBPort != 0;
            m_downloadStartUtc = QDateTime::currentDateTimeUtc();
            m_downloadTimer.start();
        }
        (m_engine.get()->*command)();
        SettleAfter(true);
    });
}

void CEngineHost::RequestStop()
{
    m_engine->RequestStop();
}

void CEngineHost::SettleAfter(bool wasBusy)
{
    const SEngineSnapshot snapshot = m_engine->Snapshot();
    // A Download that starts a transfer returns with transferState not idle. Busy then stays set
    // and no line is written until the pump's end callback settles again.
    if (!wasBusy || snapshot.commandRunning || snapshot.transferState != kTransferIdle)
        return;
    WriteServiceRecord(snapshot);
    m_bBusy = false;
    m_toFrontEnd.Post([this] {
        if (m_onIdle)
            m_onIdle();
    });
}

void CEngineHost::WriteServiceRecordNow()
{
    SEngineSnapshot snapshot = m_engine->Snapshot();
    snapshot.outcome = OutcomeWhenAbandoned(snapshot.outcome, snapshot.loggerChanged);
    WriteServiceRecord(snapshot);
}

void CEngineHost::WriteServiceRecord(const SEngineSnapshot& snapshot)
{
    // Held while the line is written, so that a program ending at once does not end before
    // the line the engine's thread is writing is in.
    const std::lock_guard lock(m_recordLock);
    // This flag makes the line a one-off: whichever of SettleAfter or WriteServiceRecordNow comes
    // first clears it, and the other returns here.
    if (!m_bDownloadUnderWay)
        return;
    m_bDownloadUnderWay = false;
    // Elapsed milliseconds become seconds: 2500 ms gives 2.5.
    constexpr double kMsPerSecond = 1000.0;
    const SServiceRecord record =
        MakeServiceRecord(snapshot, m_bDownloadUsb, m_strRecordFrontEnd,
                          m_downloadStartUtc, m_downloadTimer.elapsed() / kMsPerSecond);
    QString error;
    if (!AppendServiceRecord(record, error))
        qWarning("service record not written: %s", qPrintable(error));
}

EngineFactory WindowEngineFactory(IClock& clock, SAppSettings& settings, SerialDeviceFactory devices,
                                  const CEnumSerialPorts& ports)
{
    // The clock, the settings and the ports are held by reference and must outlive every host. The
    // devices are moved into the lambda and copied for each host.
    return [&clock, &settings, devices = std::move(devices), &ports](IDialogSurface& surface) {
        auto host = std::make_unique<CEngineHost>(
            surface, CEngineHost::ESurfaceCalls::PostedToHostThread, clock, settings, devices, ports);
        host->KeepServiceRecord(QStringLiteral("window"));
        return host;
    };
}
