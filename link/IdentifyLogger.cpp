#include "link/IdentifyLogger.h"

#include "catalogue/ModelTable.h"
#include "link/LineProtocol.h"

#include <optional>

namespace {

constexpr qsizetype kRegisterAnswerMinChars = 5;
constexpr qsizetype kRegisterAnswerMaxChars = 10;

// Asks register 26 ("26 = 02" style answer) and returns the reading after the second blank;
// nullopt when the answer cannot be used.
std::optional<QString> QueryRegister26(CCommPort& port, IClock& clock)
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
        return std::nullopt;
    const qsizetype firstSpace = answer.indexOf(u' ');
    if (firstSpace < 0)
        return std::nullopt;
    const qsizetype secondSpace = answer.indexOf(u' ', firstSpace + 1);
    if (secondSpace < 0)
        return std::nullopt;
    return answer.mid(secondSpace + 1);
}

} // namespace

int IdentifyLogger(CCommPort& port, IClock& clock, const QString& identity, int& bBootloader)
{
    int typeCode = 0;
    for (const SIdentityTest& test : IdentityTests()) {
        if (!identity.contains(QLatin1StringView(test.mark)))
            continue;
        typeCode = test.model->code;
        if (test.model->identify.register26 != nullptr) {
            const std::optional<QString> reading = QueryRegister26(port, clock);
            if (!reading)
                return 0;
            typeCode = VariantByRegister26(test.mark, *reading)->code;
        }
        break;
    }
    // A logger running its bootloader says so after its name; an identity that starts with
    // the word is not taken as that report.
    if (identity.indexOf(QStringLiteral("BOOTLOADER")) > 0)
        bBootloader = 1;
    return typeCode;
}
