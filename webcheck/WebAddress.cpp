/*
 * Checks addresses from outside by their shape. Web addresses go through a strict QUrl parse with
 * a length cap and a scheme test. Mailboxes go through a hand-written dot-atom rule for the local
 * part and the domain labels, plus a suffix test against the expected domain.
 */
#include "webcheck/WebAddress.h"

#include <QUrl>

namespace {

bool HasWebShape(const QString& address, bool httpAllowed)
{
    // The length cap is tested before parsing, so an oversized text is never parsed.
    if (address.isEmpty() || address.size() > kMaxWebAddressLength)
        return false;
    const QUrl url(address, QUrl::StrictMode);
    // A URL such as "https:path" can parse but has no host, and is refused.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (httpAllowed && scheme == QLatin1String("http"));
}

bool IsAsciiLetterOrDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The characters a mail address may use before its '@' without quoting.
bool IsLocalPartCharacter(QChar ch)
{
    static const QString kSymbols = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return IsAsciiLetterOrDigit(ch) || kSymbols.contains(ch);
}

// Dot-separated runs of allowed characters, no run empty.
bool IsDotAtom(QStringView text, bool (*allowed)(QChar), qsizetype maxRun)
{
    qsizetype run = 0;
    for (const QChar ch : text) {
        if (ch == u'.') {
            if (run == 0)
                return false;
            run = 0;
        } else if (allowed(ch) && ++run <= maxRun) {
            continue;
        } else {
            return false;
        }
    }
    return run > 0;
}

bool IsDomainLabelCharacter(QChar ch)
{
    return IsAsciiLetterOrDigit(ch) || ch == u'-';
}

bool IsDomainName(QStringView name)
{
    if (!IsDotAtom(name, IsDomainLabelCharacter, kMaxDomainLabelLength))
        return false;
    // A label neither starts nor ends with a hyphen.
    for (QStringView label : name.split(u'.')) {
        if (label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
    }
    return true;
}

} // namespace

bool IsWebAddress(const QString& address)
{
    return HasWebShape(address, true);
}

bool IsHttpsAddress(const QString& address)
{
    return HasWebShape(address, false);
}

bool IsMailboxInDomain(const QString& address, const QString& domain)
{
    if (address.size() > kMaxEmailLength || domain.isEmpty())
        return false;
    const qsizetype at = address.indexOf(u'@');
    // Exactly one '@' is required.
    if (at < 0 || address.indexOf(u'@', at + 1) >= 0)
        return false;
    const QStringView local = QStringView(address).left(at);
    const QStringView host = QStringView(address).mid(at + 1);
    if (local.size() > kMaxEmailLocalPartLength ||
        !IsDotAtom(local, IsLocalPartCharacter, kMaxEmailLocalPartLength) || !IsDomainName(host))
        return false;
    if (host.compare(domain, Qt::CaseInsensitive) == 0)
        return true;
    const QString below = QLatin1Char('.') + domain;
    return host.endsWith(below, Qt::CaseInsensitive);
}
