#pragma once
#include "settings/AppSettings.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"
#include "platform/StopSignal.h"
#include "update/DialogSurface.h"
#include "update/EngineSnapshot.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

class CCommPort;
class CEnumSerialPorts;

// Pauses and limits of the logger work, in milliseconds unless named otherwise.
inline constexpr uint32_t kButtonPauseMs = 100;           // after disabling each button
inline constexpr uint32_t kWakeUpPauseMs = 100;           // after each "\r\n" of the wake-up
inline constexpr uint32_t kIdentityPrefixPauseMs = 100;   // after "#"
inline constexpr uint32_t kIdentityRequestPauseMs = 500;  // after "# 20"
inline constexpr uint32_t kBootReplyPauseMs = 100;        // after the reply to "BOOT\r\n"
inline constexpr uint32_t kBeforeVersionQueryMs = 1000;   // Detect, before "F\r\n"
inline constexpr uint32_t kFirmwareReplyPauseMs = 100;    // between "F\r\n" and its reply
inline constexpr uint32_t kAfterImageLoadPauseMs = 7000;  // Download, after the image load
inline constexpr uint32_t kBeforeEntryPauseMs = 1000;     // Download, before the bootloader entry
inline constexpr uint32_t kBootCommandBytePauseMs = 50;   // USB: before each byte of "BOOT 1\r\n"
inline constexpr uint32_t kBootloaderStartPauseMs = 2000; // for the bootloader to start
inline constexpr uint32_t kTransferStartPauseMs = 100;    // after "Downloading new firmware..."
inline constexpr uint32_t kAfterSwitchPauseMs = 500;      // USB: after arming, if switched
inline constexpr uint32_t kReadySilenceLimitMs = 3000;    // ready wait: silence that ends it
inline constexpr uint32_t kReadyPollMs = 50;              // ready wait: pause after an empty read
// A logger that keeps talking without ever sending 'B' must not hold the program forever.
inline constexpr uint32_t kReadyWaitLimitMs = 30000;
inline constexpr uint32_t kRs232WakePauseMs = 500;        // RS232: after each "\r\n"
inline constexpr uint32_t kRs232BeforeSwitchPauseMs = 1000;
// The check after a complete transfer. After the last frame the bootloader listens a moment
// longer for a closing frame (300 ms in the simulator) and then resets into the new firmware.
// The reset the other way, into the bootloader, is given kBootloaderStartPauseMs; the way back
// is a reset of the same kind and gets as long, plus a second for the closing-frame window and
// the application's own start. Nothing is sent before: a byte that reached a bootloader still
// taking frames would begin a frame and hold its restart back.
inline constexpr uint32_t kNewFirmwareStartWaitMs = kBootloaderStartPauseMs + 1000;
// A USB logger's port goes away with its reset and comes back once the new firmware has started
// its USB interface, which takes the system a few seconds to announce; the port is tried again
// every kPortReturnPollMs for this long after the wait above.
inline constexpr uint32_t kPortReturnLimitMs = 10000;
inline constexpr uint32_t kPortReturnPollMs = 500;

inline constexpr int kDetectUsbBaud = 921600;
inline constexpr int kDetectRs232Baud = 115200;
inline constexpr int kMinReplyChars = 5;           // shorter replies count as no answer
inline constexpr int kUsbWriteChunkBytes = 64;     // USB frames go out in pieces of this size
inline constexpr int kUsbRejectionLimit = 100;     // rejections in a row that fail a USB transfer
inline constexpr int kRs232RejectionLimit = 4;     // rejections in a row that end an RS232 one
// The identity line is kept for the user and the service record: it holds a model name, a
// serial number and a version, and is cut to this many characters.
inline constexpr qsizetype kLongestIdentityChars = 80;
inline constexpr uint8_t kFrameAccepted = 0x11;
inline constexpr uint8_t kBootloaderReady = 'B';

// Reads the carried image for a model into the buffer; returns its size, 0 or less on failure.
using ImageLoader = std::function<int(int nLoggerType, int bUseUSBPort, uint8_t* buffer)>;

// What a Download does beyond the window's: a front end sets it before the command.
struct SDownloadOptions {
    // After a complete transfer, wait for the logger to start its new firmware and ask it
    // again which model it is and which version it runs.
    bool verify = false;
};

// The logger work of the main window, without any widget: detection, the Download command,
// both bootloader entries and the frame transfer. It talks to the window only through the
// dialog surface and waits only through the clock. The front end owns the event loop: it calls
// OnDetect/OnDownload for the buttons and TransferTick every 10 ms, all on one thread (the
// engine's); other threads read Snapshot() and call RequestStop(), nothing else.
class CUpdateEngine {
public:
    CUpdateEngine(IDialogSurface& surface, IClock& clock, SAppSettings& settings,
                  SerialDeviceFactory deviceFactory, const CEnumSerialPorts& portEnum);
    virtual ~CUpdateEngine();
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    // The image buffer lives from the window's initialisation to Close or Exit. Allocation
    // failure leaves no buffer; releasing twice is harmless.
    bool AllocateImageBuffer();
    void ReleaseImageBuffer();
    // Replaces the carried images (tests, benchmarks).
    void SetImageLoader(ImageLoader loader);
    // For the Downloads from now on.
    void SetDownloadOptions(const SDownloadOptions& options) { m_download = options; }

    // Button handlers.
    void OnDetect();
    void OnDownload();
    // Timer 1: sends one frame while a transfer is armed, otherwise does nothing. A pending stop
    // request ends the transfer here, between two frames.
    void TransferTick();
    // A confirmed Exit during a transfer: no further frame, port closed.
    void StopTransfer();

    // From any thread: the running command stops at its next safe point. Before the bootloader
    // switch that is the next pause (cut short) or the end of the current read, and the logger
    // is left as it was; after it, the command runs on to the armed transfer, which stops
    // before its next frame. Cleared when the next command starts.
    void RequestStop();
    // From any thread: the engine's state and figures as of its last step.
    SEngineSnapshot Snapshot() const;

    // The steps of the commands, public so that tests can drive them one by one.
    bool DetectLogger();
    void EnterBootloader();
    bool CheckBootloader();
    bool AwaitBootloaderReady();
    void EnterBootloaderRs232();

private:
    // Pauses of the engine: through the front end's clock, cut short and ended by a stop
    // request for as long as the logger is unchanged.
    class CStoppableClock final : public IClock {
    public:
        CStoppableClock(IClock& inner, CStopSignal& stop) : m_inner(inner), m_stop(stop) {}
        uint32_t GetTickCount() override { return m_inner.GetTickCount(); }
        void Sleep(uint32_t ms) override;
        bool m_bStoppable = false;

    private:
        IClock& m_inner;
        CStopSignal& m_stop;
    };
    // Thrown by a pause once a stop request may end the command; caught where it started.
    struct SCommandStopped {};

    // The start both buttons share: nothing during a transfer, otherwise both buttons disabled
    // and a port object ready. False when the command must not run.
    bool BeginCommand();
    // After the body of Detect or Download: the command no longer runs. An armed transfer
    // goes on and ends on its own.
    void EndCommand();
    // The one end of every command and transfer: nothing armed, the port object closed and
    // deleted, Download and Detect enabled, the fields pushed to the controls, the progress bar
    // reset, and the outcome recorded for the snapshot. Safe without a port object.
    void Finish(ECommandOutcome outcome);
    // Closes and deletes the port object, if there is one.
    void ReleasePort();
    // What the logger is left in when a command ends with `outcome` at this point.
    ELeftIn LeftInAfter(ECommandOutcome outcome) const;
    void DetectCommand();
    void DownloadCommand();
    // Runs a command body; a stop request during it closes the port and ends it as stopped.
    void RunStoppable(void (CUpdateEngine::*body)());
    // Right before the first byte that changes the logger: a pending stop ends the command
    // here, later ones wait for the transfer.
    void PassSwitchPoint();
    // A question of the command; a stop already asked for ends the command instead.
    bool Ask(const QString& status, const QString& question);
    void Publish();
    void ShowStatus(const QString& text, EStatusKind kind);
    void DisableButtons();
    void PushFields();
    // Shows the failure and ends the command or the transfer with it.
    void FailWith(const QString& text, ECommandOutcome outcome);
    // Detection's wake-up and identity request on the open port; the identity line as sent.
    QString ExchangeIdentity(CCommPort& port);
    // "F\r\n" and its answer: the application's version, 0 when none was read.
    float ReadFirmwareVersion(CCommPort& port);
    // After a complete transfer that asked for it: the check, its finding kept for the
    // snapshot. A stop request ends it early.
    void VerifyNewFirmware();
    EVerification CheckNewFirmware(int portNumber, uint32_t baud);
    bool ImageIsSendable() const;
    void ClearBufferPastImage();
    void ArmTransfer();
    void UsbTransferStep();
    void Rs232TransferStep();
    void CompleteTransfer();
    int ProgressPercent() const;

    ImageLoader m_loadImage;
    SDownloadOptions m_download;
    CCommPort* m_pPort = nullptr;
    uint8_t* m_pImage = nullptr;
    int m_nTransferState = kTransferIdle;
    int m_nLoggerType = 0;
    QString m_strModelName = QStringLiteral("Unknown");
    float m_fImageVersion = 0.0f;
    int m_bBootloader = 0;
    float m_fLoggerVersion = 0.0f;
    float m_fFirmwareVersion = 0.0f;
    QString m_strIdentity;
    ELeftIn m_leftIn = ELeftIn::Unchanged;
    EVerification m_verification = EVerification::NotAsked;
    float m_fVerifiedVersion = 0.0f;
    int m_nPort = 1;
    int m_nUsbPort = -1;
    QString m_strUsbPort = QStringLiteral(" ");
    int m_nFramesSent = 0;
    int m_nFramesAcked = 0;
    uint8_t m_nRetries = 0;
    int m_nImagePos = 0;
    int m_nFrameLen = 0;
    int m_nImageSize = 0;
    int m_nBytesSent = 0;
    uint32_t m_dwTransferStart = 0;
    bool m_bTransferUsb = true;
    bool m_bCommandRunning = false;
    bool m_bLoggerChanged = false;
    ECommandOutcome m_outcome = ECommandOutcome::None;
    ESerialResult m_openResult = ESerialResult::Ok;
    SOpenRefusal m_openRefusal;

    IDialogSurface& m_surface;
    CStopSignal m_stop;
    CStoppableClock m_clock;
    SAppSettings& m_settings;
    SerialDeviceFactory m_deviceFactory;
    const CEnumSerialPorts& m_portEnum;

    mutable std::mutex m_snapshotMutex;
    SEngineSnapshot m_snapshot;
};
