#pragma once
#include "sim/SimModels.h"
#include "sim/StageFault.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

struct SSimConfig {
    int modelCode = 7;
    float firmwareVersion = 4.0f;      // application version reported before an update
    float newFirmwareVersion = 4.03f;  // version it runs once a whole image arrived intact
    float bootloaderVersion = 1.05f;
    QByteArray image;                  // the frame chain the bootloader expects
    bool startInBootloader = false;
    bool hasBootloader = true;
    int paceBaud = 0;          // line rate that bounds receiving and sending; 0: unbounded
    // What it does wrong and where; where two aim at one frame, the earlier one acts first.
    std::vector<SStageFault> faults;
    uint32_t serialNumber = 10234;
};

struct SSimSummary {
    int linesReceived = 0;     // command lines (whatever they asked), frames not counted
    int framesReceived = 0;    // complete frames, whatever became of them
    int framesMatching = 0;    // frames equal to the next one of the image, accepted
    int framesMismatched = 0;  // frames that differed from the image, rejected
    int framesRejected = 0;    // frames refused by a reject fault, unchecked
    int framesRepeated = 0;    // repeats of the frame accepted last, accepted again
    int trailingFrames = 0;    // frames after the complete image, accepted and ignored
    bool imageComplete = false;
    bool inBootloader = false;
    float firmwareVersion = 0.0f;
};

// "key=value" lines of a summary, for the report file.
QByteArray FormatSimReport(const SSimSummary& summary, const QString& modelName);

// One logger, application and bootloader, seen from its serial line. It does no I/O and reads
// no clock: bytes come in with the time they were written, answers go out as bytes that
// become due at a time. Times are milliseconds on any monotonic scale the caller keeps.
class CSimLogger {
public:
    // The answer byte of an accepted frame, and the one this bootloader uses to reject.
    static constexpr uint8_t kAcceptByte = 0x11;
    static constexpr uint8_t kRejectByte = 0x15;

    explicit CSimLogger(SSimConfig config);

    // Bytes written to the logger at `nowMs`.
    void Receive(const QByteArray& bytes, uint64_t nowMs);
    // Moves time on to `nowMs` and returns the answer bytes due by then, in order.
    QByteArray TakeDue(uint64_t nowMs);
    // When something is next due (an answer byte or an internal step); nullopt: nothing is.
    std::optional<uint64_t> NextEventMs() const;
    // Answer bytes queued and not yet taken, due or not. On a paced line answers can be queued
    // far faster than they leave; the caller bounds this by not feeding more input meanwhile.
    qsizetype QueuedAnswerBytes() const { return static_cast<qsizetype>(m_out.size()); }

    SSimSummary Summary() const;
    // Set once an unplug fault acted: the caller pulls the cable.
    bool UnplugRequested() const { return m_bUnplugRequested; }

    // One line per notable event (entering the bootloader, a rejected frame, completion).
    std::function<void(const QString&)> onEvent;

private:
    enum class EMode { Application, Restarting, BootCommand, BootFrames, Finishing, Silent };
    enum class EPending { None, LoneCr, Handshake };
    // The faults that change the answer to one frame.
    struct SAnswerFaults {
        const SStageFault* garble = nullptr;
        const SStageFault* noise = nullptr;
    };

    void AdvanceTo(int64_t us);
    void HandleByte(uint8_t byte, int64_t us);
    void HandleLineByte(uint8_t byte, int64_t us);
    void HandleFrameByte(uint8_t byte, int64_t us);
    void ResolvePending(int64_t us);
    void HandleCommand(const QByteArray& line, int64_t us);
    void HandleFrame(const QByteArray& frame, int64_t us);
    void AcceptFrame(int64_t us, const SAnswerFaults& faults);
    void StartRestart(int64_t us);
    // The bootloader hands over after the whole image: to the new firmware, or, as the
    // restart's faults say, to nothing or to what ran before.
    void StartNewFirmware();
    void EnterFrames(int64_t us);
    void EnterStage(EUpdateStage stage);
    void GoQuiet(const SStageFault& fault);
    const SStageFault* FaultHere(ESimFault fault) const;
    const SStageFault* TextFaultHere(ESimFault fault) const;
    bool AimsAtThisFrame(const SStageFault& fault) const;
    void FaultActs(const SStageFault& fault);

    QByteArray IdentityLine() const;
    QByteArray IdentityBlock() const;
    QByteArray PromptLine() const;
    QByteArray VersionText(float version) const;

    void SendLine(const QByteArray& text, int64_t us);
    void SendBytes(const QByteArray& bytes, int64_t us);
    void Event(const QString& text);

    SSimConfig m_config;
    const SSimIdentity* m_pProfile;
    int64_t m_byteUs = 0;            // line time of one byte (10 bits) when paced

    EMode m_mode = EMode::Application;
    bool m_bInBootloader = false;
    float m_fRunningVersion = 0.0f;
    QByteArray m_line;
    EPending m_pending = EPending::None;
    int64_t m_pendingAtUs = 0;
    int64_t m_modeDeadlineUs = 0;    // end of a restart, start of new firmware
    int64_t m_lastRxUs = 0;          // when the last received byte had fully arrived
    int64_t m_lastTxUs = 0;          // when the last sent byte has fully left

    QByteArray m_frame;              // frame being received, header included
    int m_nImagePos = 0;             // offset of the next expected frame
    int m_nLastFramePos = -1;        // offset of the frame accepted last
    int m_nNextFrame = 0;            // index of the next frame expected in this transfer
    SSimSummary m_summary;
    int m_nAccepted = 0;
    bool m_bUnplugRequested = false;

    EUpdateStage m_stage = EUpdateStage::WakeUp;
    bool m_bHeardAnything = false;
    bool m_bFaultActed = false;
    int m_nImageFrames = 0;          // frames in the image's chain
    std::vector<int> m_rejections;   // frames each fault has refused so far

    struct SOut {
        int64_t dueUs;
        uint8_t byte;
    };
    std::deque<SOut> m_out;
};
