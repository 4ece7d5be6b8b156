#pragma once
#include "app/host/WorkQueue.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/TimerResolution.h"
#include "settings/AppSettings.h"
#include "update/EngineCommands.h"
#include "update/UpdateEngine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CEnumSerialPorts;
class CThreadSurface;
class CWorkQueue;
class CTransferPump;

// One update engine on a thread of its own, with its port, its clock and timer 1, so that the
// front end's thread never waits for a logger. The front end gives commands and reads the
// snapshot; the engine reaches the front end through the surface. The host itself belongs to
// the thread that made it, where the idle handler runs.
class CEngineHost final : public QObject, public IEngineCommands {
public:
    // How the engine's surface calls reach the front end: posted to the host's thread (the
    // window, whose widgets belong to it), or made on the engine's thread (a terminal, whose
    // surface has no thread of its own).
    enum class ESurfaceCalls { PostedToHostThread, OnEngineThread };

    CEngineHost(IDialogSurface& surface, ESurfaceCalls calls, IClock& clock, SAppSettings& settings,
                SerialDeviceFactory devices, const CEnumSerialPorts& ports);
    // Stops what runs (see RequestStop) and waits for the engine's thread to end.
    ~CEngineHost() override;

    // Replaces the carried images; before the first command.
    void SetImageLoader(ImageLoader loader);
    // Appends a line to the service record at the end of every Download from now on, naming
    // `frontEnd` ("window", "cli"); before the first command.
    void KeepServiceRecord(const QString& frontEnd);
    // For a program about to end at once, on any thread, while the Download may still run:
    // appends its line now, with the state as it stands, counted as abandoned there
    // (OutcomeWhenAbandoned). Nothing when no Download is under way or its line is written;
    // the line is never written twice.
    void WriteServiceRecordNow();

    // For every Download from now on; before the first command.
    void SetDownloadOptions(const SDownloadOptions& options);

    bool AllocateImageBuffer() override;
    void ReleaseImageBuffer() override;
    void StartTransferTimer() override;
    void StopTransferTimer() override;
    bool TransferTimerActive() const override { return m_bTimerActive.load(); }
    void Detect() override;
    void Download() override;
    void RequestStop() override;
    SEngineSnapshot Snapshot() const override { return m_engine->Snapshot(); }
    bool Busy() const override { return m_bBusy.load(); }
    void SetIdleHandler(std::function<void()> handler) override { m_onIdle = std::move(handler); }

private:
    void Post(std::function<void()> work);
    void RunAndWait(std::function<void()> work);
    void StartCommand(void (CUpdateEngine::*command)());
    // On the engine's thread, after a command or a tick: tells the front end once the engine
    // has nothing left to do.
    void SettleAfter(bool wasBusy);
    // When a Download has wholly ended (on the engine's thread), or is abandoned: its line,
    // unless it was written already.
    void WriteServiceRecord(const SEngineSnapshot& snapshot);

    // Held while the engine's thread exists, so that its pauses and its 10 ms tick keep their
    // lengths; made before the thread starts and given up after it has ended.
    CFineTimerResolution m_fineTimer;
    std::unique_ptr<CThreadSurface> m_forwarder;
    std::unique_ptr<CUpdateEngine> m_engine;
    QThread m_thread;
    CWorkQueue m_toFrontEnd;           // lives on the host's thread
    CWorkQueue* m_toEngine = nullptr;  // lives on m_thread
    CTransferPump* m_pump = nullptr; // made, used and deleted on m_thread
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bTimerActive{false};
    std::function<void()> m_onIdle;
    SAppSettings& m_settings; // the engine's; read on its thread only
    // The service record: the front end's name (empty: no record), set on the engine's thread;
    // and the Download under way, under m_recordLock, since a program ending at once writes
    // its line from another thread.
    QString m_strRecordFrontEnd;
    std::mutex m_recordLock;
    bool m_bDownloadUnderWay = false;
    bool m_bDownloadUsb = false; // the mode, taken at the start: the settings are the engine's
    QDateTime m_downloadStartUtc;
    QElapsedTimer m_downloadTimer;
};

// The window's engine: hosted on its own thread, its surface calls posted to the window's.
EngineFactory WindowEngineFactory(IClock& clock, SAppSettings& settings, SerialDeviceFactory devices,
                                  const CEnumSerialPorts& ports);
