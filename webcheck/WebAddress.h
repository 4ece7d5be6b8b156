#pragma once
#include <QString>

// Checks for addresses that come from outside (the version file, the environment) before they
// are handed to another program or kept in the settings. Each is an exact shape, never a
// substring test: a value either is such an address as a whole or it is refused.

// No real page address comes near this length; anything longer is refused rather than handed
// to a browser or shown.
inline constexpr qsizetype kMaxWebAddressLength = 2048;
// The longest mailbox a mail server accepts (254 characters), and its part before the '@'
// (64), as the mail transport sets them.
inline constexpr qsizetype kMaxEmailLength = 254;
inline constexpr qsizetype kMaxEmailLocalPartLength = 64;
// One name of a domain, between two dots.
inline constexpr qsizetype kMaxDomainLabelLength = 63;

// An http or https address with a host that parses strictly, of at most kMaxWebAddressLength
// characters. Only such addresses are ever opened in a browser or offered as a link.
bool IsWebAddress(const QString& address);

// The same, but https only.
bool IsHttpsAddress(const QString& address);

// local@domain: a plain local part (letters, digits and the mail address symbols, dots only
// between them) and a domain that is `domain` itself or a name below it, within the lengths
// above. Letter case in the domain does not matter.
bool IsMailboxInDomain(const QString& address, const QString& domain);
