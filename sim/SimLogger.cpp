#include "sim/SimLogger.h"

#include "catalogue/FrameChain.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace {

constexpr int64_t kUsPerMs = 1000;
// A CR that no LF follows within this time is a probe on its own, not the end of a wake-up
// "\r\n" (the updater writes the two bytes back to back). The same wait tells the bootloader's
// one-byte handshake 'B' from a command that starts with B.
constexpr int64_t kSettleMs = 40;
// Restarting into the bootloader: chatter lines, then the ready byte. Input in between is lost,
// as on a processor that is resetting.
constexpr int64_t kRestartFirstLineMs = 100;
constexpr int64_t kRestartSecondLineMs = 400;
constexpr int64_t kRestartReadyMs = 900;
// After the last frame of the image the bootloader waits this long for a trailing frame before
// it starts the new firmware.
constexpr int64_t kNewFirmwareStartMs = 300;
// A frame that stops arriving for this long is dropped and the bootloader waits for a new
// handshake, so a new detection can reach it after an aborted transfer.
constexpr int64_t kPartialFrameTimeoutMs = 500;
// Stray bytes of the noise switch follow an answer after this delay. None of them is a CR, the
// accept byte or the ready byte.
constexpr int64_t kNoiseDelayMs = 5;
constexpr char kNoiseBytes[] = "~^*";
// Lines of the long-line switch are padded to this length.
constexpr int kLongLineChars = 300;
// Longest command line kept; the rest is dropped and the line is answered as unknown.
constexpr int kMaxCommandChars = 64;
// Line time of one byte: start bit, 8 data bits, stop bit.
constexpr int64_t kBitsPerByte = 10;

constexpr char kReadyByte = 'B';
constexpr char kGarbleChar = '~';
constexpr uint8_t kGarbledAck = 0x13;

QByteArray Garbled(const QByteArray& text)
{
    QByteArray out = text;
    for (char& c : out) {
        if (c != '\r' && c != '\n')
            c = kGarbleChar;
    }
    return out;
}

QByteArray PaddedLines(const QByteArray& text)
{
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.isEmpty() && i + 1 == lines.size())
            break; // nothing after the last line end
        const bool hadCr = line.endsWith('\r');
        if (hadCr)
            line.chop(1);
        if (line.size() < kLongLineChars)
            line += QByteArray(kLongLineChars - line.size(), '.');
        if (hadCr)
            line += '\r';
        out += line;
        if (i + 1 < lines.size())
            out += '\n';
    }
    return out;
}

int64_t MsToUs(uint64_t ms)
{
    return static_cast<int64_t>(ms) * kUsPerMs;
}

uint64_t UsToMsCeil(int64_t us)
{
    return static_cast<uint64_t>((std::max<int64_t>(us, 0) + kUsPerMs - 1) / kUsPerMs);
}

} // namespace

QByteArray FormatSimReport(const SSimSummary& summary, const QString& modelName)
{
    QByteArray text;
    auto add = [&text](const char* key, const QByteArray& value) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    };
    add("model", modelName.toUtf8());
    add("lines_received", QByteArray::number(summary.linesReceived));
    add("frames_received", QByteArray::number(summary.framesReceived));
    add("frames_matching", QByteArray::number(summary.framesMatching));
    add("frames_mismatched", QByteArray::number(summary.framesMismatched));
    add("frames_rejected", QByteArray::number(summary.framesRejected));
    add("frames_repeated", QByteArray::number(summary.framesRepeated));
    add("trailing_frames", QByteArray::number(summary.trailingFrames));
    add("image_complete", summary.imageComplete ? "yes" : "no");
    add("mode", summary.inBootloader ? "bootloader" : "application");
    add("firmware", QString::asprintf("%.2f", summary.firmwareVersion).toLatin1());
    return text;
}

CSimLogger::CSimLogger(SSimConfig config)
    : m_config(std::move(config)), m_pProfile(FindSimProfile(m_config.modelCode)),
      m_nImageFrames(CountWholeFrames(reinterpret_cast<const uint8_t*>(m_config.image.constData()),
                                      static_cast<int>(m_config.image.size()))),
      m_rejections(m_config.faults.size(), 0)
{
    if (m_pProfile == nullptr)
        m_pProfile = FindSimProfile(7);
    if (m_config.paceBaud > 0)
        m_byteUs = std::max<int64_t>(1, kBitsPerByte * 1000000 / m_config.paceBaud);
    if (m_config.startInBootloader) {
        m_mode = EMode::BootCommand;
        m_bInBootloader = true;
        m_fRunningVersion = 0.0f;
    } else {
        m_fRunningVersion = m_config.firmwareVersion;
    }
}

void CSimLogger::Receive(const QByteArray& bytes, uint64_t nowMs)
{
    const int64_t nowUs = MsToUs(nowMs);
    if (!bytes.isEmpty() && !std::exchange(m_bHeardAnything, true))
        EnterStage(EUpdateStage::WakeUp);
    for (char c : bytes) {
        const int64_t arrivalUs = std::max(nowUs, m_lastRxUs) + m_byteUs;
        AdvanceTo(arrivalUs);
        m_lastRxUs = arrivalUs;
        HandleByte(static_cast<uint8_t>(c), arrivalUs);
    }
}

QByteArray CSimLogger::TakeDue(uint64_t nowMs)
{
    const int64_t nowUs = MsToUs(nowMs);
    AdvanceTo(nowUs);
    QByteArray due;
    while (!m_out.empty() && m_out.front().dueUs <= nowUs) {
        due += static_cast<char>(m_out.front().byte);
        m_out.pop_front();
    }
    return due;
}

std::optional<uint64_t> CSimLogger::NextEventMs() const
{
    std::optional<int64_t> nextUs;
    auto consider = [&nextUs](int64_t us) {
        if (!nextUs || us < *nextUs)
            nextUs = us;
    };
    if (!m_out.empty())
        consider(m_out.front().dueUs);
    if (m_pending != EPending::None)
        consider(m_pendingAtUs);
    if (m_mode == EMode::Restarting || (m_mode == EMode::Finishing && m_frame.isEmpty()))
        consider(m_modeDeadlineUs);
    if ((m_mode == EMode::BootFrames || m_mode == EMode::Finishing) && !m_frame.isEmpty())
        consider(m_lastRxUs + kPartialFrameTimeoutMs * kUsPerMs);
    if (!nextUs)
        return std::nullopt;
    return UsToMsCeil(*nextUs);
}

SSimSummary CSimLogger::Summary() const
{
    SSimSummary summary = m_summary;
    summary.inBootloader = m_bInBootloader;
    summary.firmwareVersion = m_fRunningVersion;
    return summary;
}

void CSimLogger::AdvanceTo(int64_t us)
{
    for (;;) {
        if (m_pending != EPending::None && m_pendingAtUs <= us) {
            ResolvePending(m_pendingAtUs);
        } else if (m_mode == EMode::Restarting && m_modeDeadlineUs <= us) {
            EnterFrames(m_modeDeadlineUs);
        } else if ((m_mode == EMode::BootFrames || m_mode == EMode::Finishing) &&
                   !m_frame.isEmpty() &&
                   m_lastRxUs + kPartialFrameTimeoutMs * kUsPerMs <= us) {
            Event(QStringLiteral("dropped a partial frame of %1 bytes").arg(m_frame.size()));
            const int64_t droppedAt = m_lastRxUs + kPartialFrameTimeoutMs * kUsPerMs;
            m_frame.clear();
            if (m_mode == EMode::BootFrames)
                m_mode = EMode::BootCommand;
            else
                m_modeDeadlineUs = droppedAt;
        } else if (m_mode == EMode::Finishing && m_frame.isEmpty() && m_modeDeadlineUs <= us) {
            StartNewFirmware();
        } else {
            return;
        }
    }
}

void CSimLogger::HandleByte(uint8_t byte, int64_t us)
{
    switch (m_mode) {
    case EMode::Application:
    case EMode::BootCommand:
        HandleLineByte(byte, us);
        break;
    case EMode::BootFrames:
    case EMode::Finishing:
        HandleFrameByte(byte, us);
        break;
    case EMode::Restarting:
    case EMode::Silent:
        break;
    }
}

void CSimLogger::HandleLineByte(uint8_t byte, int64_t us)
{
    if (m_pending == EPending::LoneCr) {
        if (byte == '\n') {
            m_pending = EPending::None; // a wake-up: nothing to say
            return;
        }
        ResolvePending(us);
    }
    if (m_pending == EPending::Handshake)
        m_pending = EPending::None; // more follows: a command that starts with B

    if (byte == '\r') {
        const QByteArray line = m_line;
        m_line.clear();
        // After the version answer, the next line the updater sends starts the switch.
        if (m_stage == EUpdateStage::Version && line.trimmed().toUpper() != "F")
            EnterStage(EUpdateStage::BootSwitch);
        if (m_mode == EMode::Silent)
            return;
        if (!line.trimmed().isEmpty()) {
            HandleCommand(line, us);
        } else if (IsRs232Profile(*m_pProfile)) {
            SendLine(PromptLine(), us); // this unit answers every empty line at once
        } else {
            m_pending = EPending::LoneCr;
            m_pendingAtUs = us + kSettleMs * kUsPerMs;
        }
        return;
    }
    if (byte == '\n')
        return;
    if (m_mode == EMode::BootCommand && m_line.isEmpty() && byte == kReadyByte) {
        m_line += static_cast<char>(byte);
        m_pending = EPending::Handshake;
        m_pendingAtUs = us + kSettleMs * kUsPerMs;
        return;
    }
    if (m_line.size() < kMaxCommandChars)
        m_line += static_cast<char>(byte);
}

void CSimLogger::ResolvePending(int64_t us)
{
    const EPending pending = std::exchange(m_pending, EPending::None);
    if (pending == EPending::LoneCr) {
        SendLine(PromptLine(), us);
    } else if (pending == EPending::Handshake) {
        m_line.clear();
        Event(QStringLiteral("handshake"));
        EnterStage(EUpdateStage::Ready);
        if (m_mode != EMode::Silent)
            EnterFrames(us);
    }
}

void CSimLogger::HandleCommand(const QByteArray& rawLine, int64_t us)
{
    ++m_summary.linesReceived;
    const QByteArray line = rawLine.trimmed().toUpper();
    if (line.contains('#')) {
        QByteArray request;
        for (const QByteArray& part : line.split('#')) {
            if (!part.trimmed().isEmpty())
                request = part.trimmed();
        }
        if (request == "20") {
            EnterStage(EUpdateStage::Identity);
            SendLine(IdentityBlock(), us);
        }
        else
            SendLine("?", us);
        return;
    }
    if (line == "RE 26") {
        const char* value = m_pProfile->register26 ? m_pProfile->register26 : "00";
        SendLine(QByteArray("26 = ") + value, us);
        return;
    }
    // A logger without a bootloader, or one told to refuse the switch, says so to both commands.
    const SStageFault* reject = TextFaultHere(ESimFault::Reject);
    const bool refusesSwitch = m_mode == EMode::Application && (!m_config.hasBootloader || reject);
    if (reject && line.startsWith("BOOT"))
        FaultActs(*reject);
    if (line == "BOOT") {
        if (refusesSwitch)
            SendLine("NO BOOTLOADER", us);
        else
            SendLine("BOOTLOADER: " + VersionText(m_config.bootloaderVersion), us);
        return;
    }
    if (line == "BOOT 1") {
        if (refusesSwitch) {
            SendLine("NO BOOTLOADER", us);
            return;
        }
        EnterStage(EUpdateStage::Ready);
        if (m_mode != EMode::Silent)
            StartRestart(us);
        return;
    }
    if (line == "F" && m_mode == EMode::Application) {
        EnterStage(EUpdateStage::Version);
        SendLine("F," + VersionText(m_fRunningVersion), us);
        return;
    }
    SendLine("?", us);
}

void CSimLogger::HandleFrameByte(uint8_t byte, int64_t us)
{
    m_frame += static_cast<char>(byte);
    if (m_frame.size() < kFrameHeaderBytes)
        return;
    const int frameBytes = FrameBytesFromHeader(static_cast<uint8_t>(m_frame[0]),
                                                static_cast<uint8_t>(m_frame[1]));
    if (m_frame.size() < frameBytes)
        return;
    const QByteArray frame = std::exchange(m_frame, QByteArray());
    HandleFrame(frame, us);
}

void CSimLogger::HandleFrame(const QByteArray& frame, int64_t us)
{
    ++m_summary.framesReceived;
    // Faults aimed at a place in the image change only the frame found there; the wider ones
    // change every answer they aim at, a repeat's as well.
    SAnswerFaults placed;
    SAnswerFaults every;
    for (size_t i = 0; i < m_config.faults.size(); ++i) {
        const SStageFault& fault = m_config.faults[i];
        if (!AimsAtThisFrame(fault))
            continue;
        const bool wide = fault.stage == EUpdateStage::Any || fault.stage == EUpdateStage::EveryFrame ||
                          fault.stage == EUpdateStage::AfterFrames;
        if (!wide) {
            EnterStage(fault.stage);
            if (m_mode == EMode::Silent)
                return;
        } else if (fault.fault == ESimFault::Silence || fault.fault == ESimFault::Unplug) {
            const bool unplug = fault.fault == ESimFault::Unplug;
            GoQuiet(fault);
            Event(QStringLiteral("%1 after %2 accepted frames")
                      .arg(unplug ? QStringLiteral("cable pulled") : QStringLiteral("silent"))
                      .arg(m_nAccepted));
            return;
        }
        if (fault.fault == ESimFault::Reject && (fault.times == 0 || m_rejections[i] < fault.times)) {
            ++m_rejections[i];
            FaultActs(fault);
            ++m_summary.framesRejected;
            SendBytes(QByteArray(1, static_cast<char>(kRejectByte)), us);
            return;
        }
        SAnswerFaults& into = wide ? every : placed;
        if (fault.fault == ESimFault::Garble && into.garble == nullptr)
            into.garble = &fault;
        if (fault.fault == ESimFault::Noise && into.noise == nullptr)
            into.noise = &fault;
    }
    const SAnswerFaults both{placed.garble ? placed.garble : every.garble,
                             placed.noise ? placed.noise : every.noise};
    if (m_summary.imageComplete) {
        ++m_summary.trailingFrames;
        m_modeDeadlineUs = us + kNewFirmwareStartMs * kUsPerMs;
        AcceptFrame(us, both);
        return;
    }
    const qsizetype size = frame.size();
    const bool fits = m_nImagePos + size <= m_config.image.size();
    if (fits && m_config.image.mid(m_nImagePos, size) == frame) {
        ++m_summary.framesMatching;
        ++m_nNextFrame;
        m_nLastFramePos = m_nImagePos;
        m_nImagePos += static_cast<int>(size);
        m_fRunningVersion = 0.0f; // the old application is being overwritten
        if (m_nImagePos == m_config.image.size()) {
            m_summary.imageComplete = true;
            m_mode = EMode::Finishing;
            m_modeDeadlineUs = us + kNewFirmwareStartMs * kUsPerMs;
            Event(QStringLiteral("image complete, now running firmware %1")
                      .arg(m_config.newFirmwareVersion, 0, 'f', 2));
        }
        AcceptFrame(us, both);
        return;
    }
    if (m_nLastFramePos >= 0 && m_config.image.mid(m_nLastFramePos, size) == frame) {
        ++m_summary.framesRepeated; // our accept byte was lost on the way
        AcceptFrame(us, every);
        return;
    }
    ++m_summary.framesMismatched;
    Event(QStringLiteral("frame %1 (%2 bytes) differs from the image at offset %3")
              .arg(m_summary.framesReceived)
              .arg(size)
              .arg(m_nImagePos));
    SendBytes(QByteArray(1, static_cast<char>(kRejectByte)), us);
}

void CSimLogger::AcceptFrame(int64_t us, const SAnswerFaults& faults)
{
    ++m_nAccepted;
    for (const SStageFault* fault : {faults.garble, faults.noise}) {
        if (fault != nullptr)
            FaultActs(*fault);
    }
    const uint8_t answer = faults.garble != nullptr ? kGarbledAck : kAcceptByte;
    SendBytes(QByteArray(1, static_cast<char>(answer)), us);
    if (faults.noise != nullptr)
        SendBytes(kNoiseBytes, us + kNoiseDelayMs * kUsPerMs);
}

void CSimLogger::StartRestart(int64_t us)
{
    Event(QStringLiteral("restarting into the bootloader"));
    m_mode = EMode::Restarting;
    m_bInBootloader = true;
    m_line.clear();
    m_pending = EPending::None;
    m_modeDeadlineUs = us + kRestartReadyMs * kUsPerMs;
    // No upper-case B in the chatter: the updater takes the first 'B' as the ready byte.
    SendBytes("\r\nrestarting...\r\n", us + kRestartFirstLineMs * kUsPerMs);
    SendBytes("loader " + VersionText(m_config.bootloaderVersion) + "\r\n",
              us + kRestartSecondLineMs * kUsPerMs);
}

void CSimLogger::StartNewFirmware()
{
    m_mode = EMode::Application;
    EnterStage(EUpdateStage::Restart);
    if (m_mode == EMode::Silent) {
        Event(QStringLiteral("did not come back after the image"));
        return; // still the bootloader, and it has stopped answering
    }
    if (const SStageFault* reject = FaultHere(ESimFault::Reject)) {
        FaultActs(*reject);
        if (m_config.startInBootloader) {
            m_mode = EMode::BootCommand; // there is no old application to fall back to
            Event(QStringLiteral("the new firmware did not start: back in the bootloader"));
            return;
        }
        m_bInBootloader = false;
        m_fRunningVersion = m_config.firmwareVersion;
        Event(QStringLiteral("the new firmware did not start: back on firmware %1")
                  .arg(m_fRunningVersion, 0, 'f', 2));
        return;
    }
    m_bInBootloader = false;
    m_fRunningVersion = m_config.newFirmwareVersion;
    Event(QStringLiteral("started firmware %1").arg(m_fRunningVersion, 0, 'f', 2));
}

void CSimLogger::EnterFrames(int64_t us)
{
    const SStageFault* garble = FaultHere(ESimFault::Garble);
    const SStageFault* noise = FaultHere(ESimFault::Noise);
    for (const SStageFault* fault : {garble, noise}) {
        if (fault != nullptr)
            FaultActs(*fault);
    }
    SendBytes(QByteArray(1, garble != nullptr ? kGarbleChar : kReadyByte), us);
    if (noise != nullptr)
        SendBytes(kNoiseBytes, us + kNoiseDelayMs * kUsPerMs);
    // Each handshake starts the reception of a whole image from its first frame, whatever an
    // earlier transfer left behind (complete, or broken off).
    m_nImagePos = 0;
    m_nLastFramePos = -1;
    m_nNextFrame = 0;
    m_summary.imageComplete = false;
    m_mode = EMode::BootFrames;
    m_frame.clear();
    Event(QStringLiteral("bootloader ready for frames"));
}

QByteArray CSimLogger::VersionText(float version) const
{
    return QString::asprintf("%.2f", static_cast<double>(version)).toLatin1();
}

QByteArray CSimLogger::IdentityLine() const
{
    QByteArray line = m_pProfile->identity;
    if (m_mode != EMode::Application)
        return line + " BOOTLOADER: " + VersionText(m_config.bootloaderVersion);
    line += " SN " + QByteArray::number(m_config.serialNumber);
    // The RS232 unit's application names no version: its updater would read one after "VER".
    if (!IsRs232Profile(*m_pProfile))
        line += " VER " + VersionText(m_fRunningVersion);
    return line;
}

QByteArray CSimLogger::IdentityBlock() const
{
    // Units that share an identity and differ in register 26 print two more lines, which the
    // updater reads and discards before it asks for the register.
    if (m_pProfile->register26 != nullptr)
        return IdentityLine() + "\r\nHARDWARE REV C\r\nCHANNELS 16";
    return IdentityLine();
}

QByteArray CSimLogger::PromptLine() const
{
    if (IsRs232Profile(*m_pProfile) || m_mode != EMode::Application)
        return IdentityLine();
    QByteArray prompt = m_pProfile->identity;
    return prompt + " READY";
}

void CSimLogger::SendLine(const QByteArray& text, int64_t us)
{
    if (m_mode == EMode::Silent)
        return;
    const SStageFault* longLine = TextFaultHere(ESimFault::LongLine);
    const SStageFault* garble = TextFaultHere(ESimFault::Garble);
    const SStageFault* noise = TextFaultHere(ESimFault::Noise);
    for (const SStageFault* fault : {longLine, garble, noise}) {
        if (fault != nullptr)
            FaultActs(*fault);
    }
    QByteArray line = text + "\r\n";
    if (longLine != nullptr)
        line = PaddedLines(line);
    if (garble != nullptr)
        line = Garbled(line);
    SendBytes(line, us);
    if (noise != nullptr)
        SendBytes(kNoiseBytes, us + kNoiseDelayMs * kUsPerMs);
}

void CSimLogger::SendBytes(const QByteArray& bytes, int64_t us)
{
    if (m_mode == EMode::Silent)
        return; // nothing leaves a logger that has stopped answering, or whose cable is out
    for (char c : bytes) {
        const int64_t readyUs = std::max(us, m_lastTxUs) + m_byteUs;
        m_lastTxUs = readyUs;
        m_out.push_back({readyUs, static_cast<uint8_t>(c)});
    }
}

void CSimLogger::EnterStage(EUpdateStage stage)
{
    if (stage != m_stage) {
        m_stage = stage;
        Event(QStringLiteral("stage %1").arg(UpdateStageName(stage)));
    }
    if (const SStageFault* silence = FaultHere(ESimFault::Silence))
        GoQuiet(*silence);
    else if (const SStageFault* unplug = FaultHere(ESimFault::Unplug))
        GoQuiet(*unplug);
}

void CSimLogger::GoQuiet(const SStageFault& fault)
{
    FaultActs(fault);
    m_mode = EMode::Silent;
    m_pending = EPending::None;
    m_bUnplugRequested = m_bUnplugRequested || fault.fault == ESimFault::Unplug;
}

const SStageFault* CSimLogger::FaultHere(ESimFault fault) const
{
    for (const SStageFault& entry : m_config.faults) {
        if (entry.fault == fault && (entry.stage == EUpdateStage::Any || entry.stage == m_stage))
            return &entry;
    }
    return nullptr;
}

const SStageFault* CSimLogger::TextFaultHere(ESimFault fault) const
{
    const SStageFault* entry = FaultHere(fault);
    if (entry == nullptr || entry->stage == EUpdateStage::Any)
        return entry;
    // Only these stages answer in lines; the later ones answer in single bytes.
    const bool textStage = m_stage == EUpdateStage::WakeUp || m_stage == EUpdateStage::Identity ||
                           m_stage == EUpdateStage::Version || m_stage == EUpdateStage::BootSwitch;
    return textStage ? entry : nullptr;
}

bool CSimLogger::AimsAtThisFrame(const SStageFault& fault) const
{
    // Frames are told by their place in the image: the next one expected, or, once the image
    // is whole, any frame after it.
    const int next = m_nNextFrame;
    const bool inImage = !m_summary.imageComplete;
    if (fault.fault == ESimFault::None)
        return false;
    switch (fault.stage) {
    case EUpdateStage::FirstFrame:
        return inImage && next == 0;
    case EUpdateStage::MiddleFrame:
        return inImage && next == m_nImageFrames / 2;
    case EUpdateStage::LastFrame:
        return inImage && next == m_nImageFrames - 1;
    case EUpdateStage::ExtraFrame:
        return !inImage;
    case EUpdateStage::Any:
    case EUpdateStage::EveryFrame:
        return true;
    case EUpdateStage::AfterFrames:
        return m_nAccepted >= fault.afterFrames;
    default:
        return false;
    }
}

void CSimLogger::FaultActs(const SStageFault& fault)
{
    if (!std::exchange(m_bFaultActed, true))
        Event(QStringLiteral("fault %1").arg(StageFaultName(fault)));
}

void CSimLogger::Event(const QString& text)
{
    if (onEvent)
        onEvent(text);
}
