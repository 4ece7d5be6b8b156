// tarnwick-loggersim: one simulated data logger on a pseudo-terminal, registered in the port
// directory so that the updater finds and updates it as it would a real one.

#include "catalogue/FirmwareImage.h"
#include "catalogue/ModelTable.h"
#include "platform/Clock.h"
#include "platform/ConfigPaths.h"
#include "sim/PortEntry.h"
#include "sim/PtyLine.h"
#include "sim/SimLogger.h"
#include "sim/SimOptions.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

// The loop wakes at least this often even when nothing is due.
constexpr uint64_t kLongestWaitMs = 1000;
// Answer bytes the updater has not taken yet are kept up to this much; beyond it the oldest
// are dropped, as a full receive buffer would.
constexpr qsizetype kMaxUnsentBytes = 65536;
constexpr int kReadChunkBytes = 4096;
// While this many answer bytes wait to go out, the line is not read: a flood of commands then
// fills the pseudo-terminal and holds its writer back, as a slow serial line would, instead of
// queueing answers without bound (at --pace 9600 every CR earns a 20-byte prompt). The longest
// regular answer, an identity block padded by the long-line switch, is under 1000 bytes.
constexpr qsizetype kMaxAnswerBacklogBytes = 4096;
// Input read in one go reaches the logger in slices this long, so that one slice of one-byte
// commands can push the backlog only a bounded way past the limit.
constexpr qsizetype kReceiveSliceBytes = 64;

volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal)
{
    g_stopSignal = signal;
}

// Milliseconds of the clock seam, widened so that they never wrap during a run.
class CWideClock {
public:
    uint64_t NowMs()
    {
        const uint32_t tick = SystemClock().GetTickCount();
        m_total += static_cast<uint32_t>(tick - m_last);
        m_last = tick;
        return m_total;
    }

private:
    uint32_t m_last = SystemClock().GetTickCount();
    uint64_t m_total = 0;
};

class CSimProgram {
public:
    explicit CSimProgram(const SSimOptions& options)
        : m_options(options), m_config(MakeConfig(options)), m_logger(m_config)
    {
        m_logger.onEvent = [this](const QString& text) { Log(text); };
    }

    int Run();

private:
    static SSimConfig MakeConfig(const SSimOptions& options)
    {
        SSimConfig config = options.config;
        const SSimIdentity* profile = FindSimProfile(config.modelCode);
        const int bUseUSBPort = profile != nullptr && IsRs232Profile(*profile) ? 0 : 1;
        config.image = CarriedImageBytes(FirmwareImageId(config.modelCode, bUseUSBPort));
        return config;
    }

    void Log(const QString& text) const
    {
        if (!m_options.quiet)
            std::fprintf(stderr, "tarnwick-loggersim: %s\n", qPrintable(text));
    }
    void WriteReport() const;
    bool Backlogged();
    void FeedInput();
    void FlushOutput();
    void PullCable();

    SSimOptions m_options;
    SSimConfig m_config;
    CSimLogger m_logger;
    CPtyLine m_line;
    CPortEntry m_entry;
    CPortEntry m_wineEntry;
    CWideClock m_clock;
    QByteArray m_unsent;
    QByteArray m_unread;              // read from the line, not yet given to the logger
    bool m_bReportedBacklog = false;
    bool m_bReportedComplete = false;
};

void CSimProgram::WriteReport() const
{
    if (m_options.reportPath.isEmpty())
        return;
    QSaveFile file(m_options.reportPath);
    const QByteArray text = FormatSimReport(m_logger.Summary(), m_options.modelName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        Log(QStringLiteral("cannot write the report %1").arg(m_options.reportPath));
}

bool CSimProgram::Backlogged()
{
    const qsizetype queued = m_logger.QueuedAnswerBytes();
    if (queued < kMaxAnswerBacklogBytes)
        return false;
    if (!std::exchange(m_bReportedBacklog, true))
        Log(QStringLiteral("%1 answer bytes wait to go out at the line's pace: reading paused "
                           "until they have left (logged once per run)").arg(queued));
    return true;
}

void CSimProgram::FeedInput()
{
    while (!m_unread.isEmpty() && !Backlogged()) {
        const qsizetype count = std::min(kReceiveSliceBytes, m_unread.size());
        m_logger.Receive(m_unread.left(count), m_clock.NowMs());
        m_unread.remove(0, count);
    }
}

void CSimProgram::FlushOutput()
{
    m_unsent += m_logger.TakeDue(m_clock.NowMs());
    if (m_unsent.size() > kMaxUnsentBytes)
        m_unsent.remove(0, m_unsent.size() - kMaxUnsentBytes);
    while (!m_unsent.isEmpty() && m_line.IsOpen()) {
        const ssize_t written = ::write(m_line.MasterFd(), m_unsent.constData(),
                                        static_cast<size_t>(m_unsent.size()));
        if (written <= 0)
            break; // full (EAGAIN) or gone: try again when the line is writable
        m_unsent.remove(0, written);
    }
}

void CSimProgram::PullCable()
{
    Log(QStringLiteral("cable pulled: line closed, COM%1 removed").arg(m_options.comNumber));
    m_entry.Remove();
    m_wineEntry.Remove();
    m_line.Close();
    m_unsent.clear();
    m_unread.clear();
    WriteReport();
}

int CSimProgram::Run()
{
    if (m_config.image.isEmpty()) {
        std::fprintf(stderr, "tarnwick-loggersim: no carried image for %s\n",
                     qPrintable(m_options.modelName));
        return 1;
    }
    QString error;
    if (!m_line.Open(error)) {
        std::fprintf(stderr, "tarnwick-loggersim: %s\n", qPrintable(error));
        return 1;
    }
    const SSimIdentity* profile = FindSimProfile(m_options.config.modelCode);
    const QString friendlyName = profile != nullptr && profile->usbName != nullptr
        ? QString::fromLatin1(profile->usbName) : QString();
    if (!m_entry.Register(PortDirectory(), m_options.comNumber, m_line.SlavePath(), friendlyName,
                          error)) {
        std::fprintf(stderr, "tarnwick-loggersim: %s\n", qPrintable(error));
        return 1;
    }
    if (!m_options.dosdevicesDirectory.isEmpty()
        && !m_wineEntry.RegisterWineComPort(m_options.dosdevicesDirectory, m_options.comNumber,
                                            m_line.SlavePath(), error)) {
        std::fprintf(stderr, "tarnwick-loggersim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("COM%d %s\n", m_options.comNumber, qPrintable(m_line.SlavePath()));
    std::fflush(stdout);
    Log(QStringLiteral("%1 on COM%2 (%3), firmware %4%5")
            .arg(m_options.modelName)
            .arg(m_options.comNumber)
            .arg(m_line.SlavePath())
            .arg(m_options.config.firmwareVersion, 0, 'f', 2)
            .arg(m_options.config.startInBootloader ? QStringLiteral(", in the bootloader")
                                                     : QString()));

    // The stop signals are only let through while waiting, so none is lost between the test
    // of the flag and the wait.
    sigset_t blocked;
    sigset_t waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    char buffer[kReadChunkBytes];
    while (g_stopSignal == 0) {
        FlushOutput();
        FeedInput();
        if (m_logger.UnplugRequested() && m_line.IsOpen())
            PullCable();
        if (!m_bReportedComplete && m_logger.Summary().imageComplete) {
            m_bReportedComplete = true;
            WriteReport();
        }

        const uint64_t now = m_clock.NowMs();
        uint64_t waitMs = kLongestWaitMs;
        if (const auto next = m_logger.NextEventMs())
            waitMs = *next > now ? std::min(*next - now, kLongestWaitMs) : 0;
        const timespec timeout{static_cast<time_t>(waitMs / 1000),
                               static_cast<long>((waitMs % 1000) * 1000000)};
        const bool wantInput = m_unread.isEmpty() && !Backlogged();
        pollfd fds[2] = {{m_line.MasterFd(), short(wantInput ? POLLIN : 0), 0},
                         {m_line.CloseWatchFd(), POLLIN, 0}};
        if (!m_unsent.isEmpty())
            fds[0].events |= POLLOUT;
        const int ready = ::ppoll(fds, m_line.IsOpen() ? 2 : 0, &timeout, &waitMask);
        if (ready <= 0)
            continue; // time is up, or a signal came

        if (fds[0].revents & POLLIN) {
            const ssize_t count = ::read(m_line.MasterFd(), buffer, sizeof buffer);
            if (count > 0) {
                m_unread.append(buffer, count);
                FeedInput();
            }
        }
        if (fds[1].revents & POLLIN)
            m_line.AfterPeerClosed();
    }

    const SSimSummary summary = m_logger.Summary();
    Log(QStringLiteral("frames: received %1, matching %2, mismatched %3, rejected %4, "
                       "repeated %5, trailing %6; image %7; firmware %8")
            .arg(summary.framesReceived)
            .arg(summary.framesMatching)
            .arg(summary.framesMismatched)
            .arg(summary.framesRejected)
            .arg(summary.framesRepeated)
            .arg(summary.trailingFrames)
            .arg(summary.imageComplete ? QStringLiteral("complete") : QStringLiteral("incomplete"))
            .arg(summary.firmwareVersion, 0, 'f', 2));
    WriteReport();
    m_entry.Remove();
    m_wineEntry.Remove();
    m_line.Close();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const SSimParseResult parsed = ParseSimArguments(QCoreApplication::arguments());
    if (!parsed.ok) {
        std::fprintf(parsed.exitCode == 0 ? stdout : stderr, "%s\n", qPrintable(parsed.message));
        return parsed.exitCode;
    }

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CSimProgram program(parsed.options);
    return program.Run();
}
