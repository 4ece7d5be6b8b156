#include "link/IdentifyLogger.h"

#include "link/LineProtocol.h"

#include <array>

namespace {

struct SIdentityRow {
    const char16_t* fragment;
    int typeCode;
};

// Marks the row whose code comes from the register-26 query instead.
constexpr int kAskRegister26 = -1;

// Order matters: longer names come before the shorter ones they contain.
constexpr std::array<SIdentityRow, 16> kIdentityTable{{
    {u"LOGGER VK3100B", 12},
    {u"VK3100", 8},
    {u"LOGGER VK3550B", kAskRegister26},
    {u"LOGGER VK3550", 6},
    {u"TILT LOGGER VKT300B", 19},
    {u"TILT LOGGER", 11},
    {u"LOGGER VK3400", 7},
    {u"GRDX EXTENSOMETER ARRAY LOGGER", 13},
    {u"GRDX GRAPHING LOGGER", 13},
    {u"GRDX CLOSURE STATION", 16},
    {u"LOGGER VK3800", 23},
    {u"LOGGER VK5200", 18},
    {u"ORVANE GWY NODE", 17},
    {u"VK3650", 26},
    {u"ACOUSTIC", 27},
    {u"SHAPE", 29},
}};

constexpr int kVariant02TypeCode = 25;    // register 26 reads "02"
constexpr int kOtherVariantTypeCode = 15; // any other value
constexpr qsizetype kRegisterAnswerMinChars = 5;
constexpr qsizetype kRegisterAnswerMaxChars = 10;

// Asks register 26 ("26 = 02" style answer). Returns 0 when the answer cannot be used.
int QueryRegister26(CCommPort& port, IClock& clock)
{
    // The identity line is followed by two more lines that carry nothing for us.
    ReadReply(port, clock);
    ReadReply(port, clock);

    for (const QChar ch : QStringLiteral("RE 26")) {
        SendText(port, QString(ch));
        clock.Sleep(kRegisterByteGapMs);
    }
    clock.Sleep(kRegisterCrPauseMs);
    SendText(port, QStringLiteral("\r"));
    clock.Sleep(kRegisterAnswerWaitMs);

    const QString answer = ReadReply(port, clock);
    if (answer.size() < kRegisterAnswerMinChars || answer.size() > kRegisterAnswerMaxChars)
        return 0;
    const qsizetype firstSpace = answer.indexOf(u' ');
    if (firstSpace < 0)
        return 0;
    const qsizetype secondSpace = answer.indexOf(u' ', firstSpace + 1);
    if (secondSpace < 0)
        return 0;
    return answer.mid(secondSpace + 1) == QStringLiteral("02") ? kVariant02TypeCode
                                                               : kOtherVariantTypeCode;
}

} // namespace

int IdentifyLogger(CCommPort& port, IClock& clock, const QString& identity, int& bBootloader)
{
    int typeCode = 0;
    for (const SIdentityRow& row : kIdentityTable) {
        if (!identity.contains(QStringView(row.fragment)))
            continue;
        typeCode = row.typeCode;
        if (typeCode == kAskRegister26) {
            typeCode = QueryRegister26(port, clock);
            if (typeCode == 0)
                return 0;
        }
        break;
    }
    // A logger running its bootloader says so after its name; an identity that starts with
    // the word is not taken as that report.
    if (identity.indexOf(QStringLiteral("BOOTLOADER")) > 0)
        bBootloader = 1;
    return typeCode;
}
