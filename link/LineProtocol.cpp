#include "link/LineProtocol.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

// Logger replies are ASCII; only a-z are raised, so every character keeps its position (a
// full Unicode upper-casing turns some Latin-1 noise bytes into two characters and would
// shift the fixed offsets the parsers rely on).
QString UpperAscii(const QString& text)
{
    QString upper = text;
    for (QChar& ch : upper) {
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - (u'a' - u'A'));
    }
    return upper;
}

namespace {

// The "%f" reading: leading white space skipped, the longest number prefix taken, trailing
// characters ignored. Never the user's locale, whatever it says about decimal commas: the
// standard library's locale-free conversion, which reads what "%f" reads (a sign, decimal or
// "0x" hexadecimal digits, an exponent). Infinity and NaN are no version, so they count as
// unreadable like anything else.
float ReadLeadingFloat(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* pos = bytes.constData();
    const char* const last = pos + bytes.size();
    while (pos < last && (*pos == ' ' || (*pos >= '\t' && *pos <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < last && (*pos == '+' || *pos == '-')) {
        negative = *pos == '-';
        ++pos;
    }
    if (pos < last && *pos == '-')
        return 0.0f; // a second sign: no number
    if (last - pos > 2 && pos[0] == '0' && (pos[1] == 'x' || pos[1] == 'X')) {
        const char* digits = pos + 2;
        float hexValue = 0.0f;
        const auto [end, error] = std::from_chars(digits, last, hexValue, std::chars_format::hex);
        if (error == std::errc() && end != digits && *digits != '+' && *digits != '-')
            return std::isfinite(hexValue) ? (negative ? -hexValue : hexValue) : 0.0f;
        // "0x" without hexadecimal digits reads as the 0 before the x.
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(pos, last, value, std::chars_format::general);
    if (end == pos || error != std::errc() || !std::isfinite(value))
        return 0.0f;
    return negative ? -value : value;
}

} // namespace

void SendText(CCommPort& port, const QString& text)
{
    for (const QChar ch : text)
        port.WriteByte(static_cast<uint8_t>(ch.unicode() & 0xFFu));
}

void DrainInput(CCommPort& port)
{
    port.SetTimeouts(ShortTimeouts);
    uint8_t discarded = 0;
    for (int count = 0; count < kDrainLimitBytes && port.ReadByte(discarded); ++count) {
    }
}

QString ReadReply(CCommPort& port, IClock& clock)
{
    const uint32_t entry = clock.GetTickCount();
    const uint32_t deadline = entry + kReplyDeadlineMs;
    const uint32_t hardLimit = entry + kReplyHardLimitMs;

    char buffer[kReplyBufferBytes] = {};
    int stored = 0;
    for (;;) {
        uint8_t byte = 0;
        if (!port.ReadByte(byte)) {
            if (TickIsPast(clock.GetTickCount(), deadline))
                break;
            clock.Sleep(kReplyPollMs);
            continue;
        }
        if (byte == '\r') {
            // A CR before any character is the tail of an earlier line or an empty line.
            if (stored > 0)
                break;
        } else if (byte != '\n') {
            // Past the buffer's last character the rest of the line is dropped, but still read
            // up to its CR, so the next reply starts at a line boundary.
            if (stored < kReplyBufferBytes - 1)
                buffer[stored++] = static_cast<char>(byte);
        }
        if (TickIsPast(clock.GetTickCount(), hardLimit))
            break;
    }
    buffer[stored] = '\0';
    // One character per byte; a zero byte among them ends the text there.
    return QString::fromLatin1(buffer, static_cast<qsizetype>(std::strlen(buffer)));
}

QString CrProbe(CCommPort& port, IClock& clock)
{
    QString reply;
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        SendText(port, QStringLiteral("\r"));
        clock.Sleep(kProbePauseMs);
        reply = ReadReply(port, clock);
        if (reply.size() > kProbeAnswerMinChars)
            break;
        clock.Sleep(kProbePauseMs);
    }
    return reply;
}

float ParseFirmwareVersion(const QString& reply)
{
    // Separator after the F, then a number in at most this many characters ("4.04", "12.5").
    constexpr qsizetype kVersionFieldChars = 4;

    const QString text = UpperAscii(reply);
    const qsizetype f = text.indexOf(u'F');
    if (f < 0)
        return 0.0f;
    const QString afterF = text.mid(f + 1);
    if (!afterF.startsWith(u',') && !afterF.startsWith(u' '))
        return 0.0f;
    return ReadLeadingFloat(afterF.mid(1, kVersionFieldChars));
}

float ParseBootloaderVersion(const QString& reply)
{
    // The version stands this many characters after the start of "BOOT" ("BOOTLOADER V1.23").
    constexpr qsizetype kVersionOffset = 12;

    const QString text = UpperAscii(reply);
    if (text.contains(QStringLiteral("ERROR")) || text.contains(u'?'))
        return 0.0f;
    const qsizetype boot = text.indexOf(QStringLiteral("BOOT"));
    if (boot < 0)
        return 0.0f;
    // A reply that ends before the offset has no version; nothing is read beyond its end.
    if (boot + kVersionOffset >= text.size())
        return 0.0f;
    return ReadLeadingFloat(text.mid(boot + kVersionOffset));
}
