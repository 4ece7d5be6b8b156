// Plays a logger whose every byte comes from the input: the updater reads a reply, probes for
// the identity line, maps it to a model (asking for register 26 when the identity calls for
// it) and reads a version reply, all on the virtual clock. Any crash, hang, sanitizer report or
// broken invariant is a finding.
#include "catalogue/ModelTable.h"
#include "link/CommPort.h"
#include "link/IdentifyLogger.h"
#include "link/LineProtocol.h"
#include "tests/support/ScriptedLogger.h"
#include "tests/support/VirtualClock.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The first input byte sets the pause between the logger's bytes, so replies arrive anywhere
// from all at once to well past the reply deadline.
constexpr uint32_t kLongestByteGapMs = 63;
// A read gives up at its hard limit; one more poll pause is all it may add.
constexpr uint32_t kLongestReadMs = kReplyHardLimitMs + kReplyPollMs;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A reply is at most the buffer's characters, without line ends or zero bytes.
void CheckReply(const QString& reply)
{
    Check(reply.size() < kReplyBufferBytes);
    Check(!reply.contains(u'\r') && !reply.contains(u'\n') && !reply.contains(QChar(0)));
}

QString TimedReply(CCommPort& port, CVirtualClock& clock)
{
    const uint32_t entry = clock.GetTickCount();
    const QString reply = ReadReply(port, clock);
    Check(clock.GetTickCount() - entry <= kLongestReadMs);
    CheckReply(reply);
    return reply;
}

void CheckVersion(float version)
{
    Check(std::isfinite(version));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t gapMs = data[0] % (kLongestByteGapMs + 1);
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    // The parsers also take whole texts of any length, not only what fits a reply buffer.
    const QString raw = QString::fromLatin1(stream);
    CheckVersion(ParseFirmwareVersion(raw));
    CheckVersion(ParseBootloaderVersion(raw));

    CVirtualClock clock;
    CScriptedLogger logger(clock);
    CCommPort port(logger.Factory());
    Check(port.Open(QStringLiteral("COM200"), 921600));
    port.SetTimeouts(ShortTimeouts);
    logger.ReplyPaced(stream, 0, gapMs);

    TimedReply(port, clock);

    const QString identity = UpperAscii(CrProbe(port, clock));
    CheckReply(identity);
    const size_t writesBefore = logger.writes.size();
    int bBootloader = 0;
    const int code = IdentifyLogger(port, clock, identity, bBootloader);
    Check(code == 0 || FindLoggerModel(code) != nullptr);

    // Only the identity shared by two hardware variants makes the updater say anything here,
    // and then exactly the register query.
    QByteArray sent;
    for (size_t n = writesBefore; n < logger.writes.size(); ++n)
        sent += logger.writes[n].bytes;
    Check(sent.isEmpty() || sent == "RE 26\r");
    Check(sent.isEmpty() || identity.contains(QStringLiteral("LOGGER VK3550B")));

    // The bootloader report follows the identity, except that an unusable register answer
    // ends the identification before it is looked at.
    const bool reportsBootloader = identity.indexOf(QStringLiteral("BOOTLOADER")) > 0;
    const bool registerRefused = !sent.isEmpty() && code == 0;
    Check(bBootloader == 0 || bBootloader == 1);
    Check(bBootloader == (reportsBootloader && !registerRefused ? 1 : 0));

    const QString versionReply = UpperAscii(TimedReply(port, clock));
    CheckVersion(ParseFirmwareVersion(versionReply));
    CheckVersion(ParseBootloaderVersion(versionReply));
    return 0;
}
