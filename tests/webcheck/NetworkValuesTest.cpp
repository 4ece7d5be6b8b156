// The three texts of the version file that outlive the check: the download address (a link
// target and its tooltip) and the crash-report address and e-mail (kept in the settings file).
// Each is taken over only when it is such a value as a whole.
#include "webcheck/OnlineResults.h"
#include "webcheck/WebAddress.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

namespace {

// Picks which of the three SWebCheckResults texts a case fills; the test reads back only the
// matching target after the take-over.
enum class EField { DownloadAddress, CrashReportAddress, SupportEmail };

// taken is the expectation: true when the value must arrive unchanged, false when the target must
// hold what a refusal leaves there.
struct SValueCase {
    const char* what;
    EField field;
    QString value;
    bool taken;
};

void PrintTo(const SValueCase& c, std::ostream* out)
{
    *out << c.what;
}

// Settings values present before each take-over; a refused crash address or e-mail must leave
// these in place.
const QString kOldCrashUrl = QStringLiteral("https://crash.orvane-raduvavivov.example/before");
const QString kOldEmail = QStringLiteral("before@orvane-raduvavivov.example");

// An address of exactly `length` characters.
QString AddressOfLength(const char* start, qsizetype length)
{
    const QString head = QString::fromLatin1(start);
    return head + QString(length - head.size(), u'a');
}

// A mailbox at the maker's of exactly `length` characters, its domain padded with labels.
QString MailboxOfLength(qsizetype length)
{
    // The base mailbox has 34 characters. Each pass inserts a label of 'm's and its dot right
    // after the '@', so the maker's domain stays at the end and the total grows by label + 1.
    QString mailbox = QStringLiteral("support@orvane-raduvavivov.example");
    qsizetype missing = length - mailbox.size();
    while (missing > 0) {
        // A label and its dot; never leave one character over, which no label can fill.
        qsizetype label = qMin(kMaxDomainLabelLength, missing - 1);
        // Take L = kMaxDomainLabelLength and missing = L + 2. The label starts at L, which would
        // leave 1, so it drops to L - 1. Missing becomes 2, and the next pass inserts "m." to
        // reach the exact length.
        if (missing - (label + 1) == 1)
            --label;
        mailbox.insert(mailbox.indexOf(u'@') + 1, QString(label, u'm') + u'.');
        missing -= label + 1;
    }
    return mailbox;
}

class NetworkValues : public ::testing::TestWithParam<SValueCase> {};

// Each case fills one field of otherwise equal results, takes them over into a fresh state and
// preset settings, and checks only the target of that field.
TEST_P(NetworkValues, AreTakenOverOnlyWhenWhole)
{
    const SValueCase& c = GetParam();
    SWebCheckResults found;
    // The same updater version in every case, so only the field under test varies between cases.
    found.m_fUpdaterVersion = 1.30f;
    switch (c.field) {
    case EField::DownloadAddress:
        found.m_strPrimaryUrl = c.value;
        break;
    case EField::CrashReportAddress:
        found.m_strAdditionalUrl = c.value;
        break;
    case EField::SupportEmail:
        found.m_strSupportEmail = c.value;
        break;
    }
    SOnlineState state;
    SAppSettings settings;
    // Non-empty old values make a refusal visible: they must survive it. The download address, by
    // contrast, starts empty.
    settings.m_strUploadCrashURL = kOldCrashUrl;
    settings.m_strUploadCrashEmail = kOldEmail;
    TakeOverOnlineResults(found, state, settings);

    switch (c.field) {
    case EField::DownloadAddress:
        // Refused is the same as a file without an address: empty, not the maker's page.
        EXPECT_EQ(state.m_strDownloadURL, c.taken ? c.value : QString());
        break;
    case EField::CrashReportAddress:
        // A refused crash address keeps the old setting, whereas a refused download address leaves
        // an empty one.
        EXPECT_EQ(settings.m_strUploadCrashURL, c.taken ? c.value : kOldCrashUrl);
        break;
    case EField::SupportEmail:
        EXPECT_EQ(settings.m_strUploadCrashEmail, c.taken ? c.value : kOldEmail);
        break;
    }
}

using F = EField;

// The rows set out the rules. The download address may be http or https, the crash address only
// https. Any blank, line break, markup or missing host refuses the whole value. The e-mail must
// end in exactly the maker's domain, letter case aside. Each length limit is met exactly and then
// passed by one.
INSTANTIATE_TEST_SUITE_P(
    Values, NetworkValues,
    ::testing::Values(
        SValueCase{"download https", F::DownloadAddress, QStringLiteral("https://dl.example/tarnwick"), true},
        SValueCase{"download http", F::DownloadAddress, QStringLiteral("http://dl.example/tarnwick"), true},
        SValueCase{"download entities stay text", F::DownloadAddress,
                   QStringLiteral("https://dl.example/get?n=&lt;b&gt;1"), true},
        SValueCase{"download markup", F::DownloadAddress, QStringLiteral("<img src=\"/dev/zero\">"), false},
        SValueCase{"download markup in the path", F::DownloadAddress,
                   QStringLiteral("https://dl.example/<img src=\"/dev/zero\">"), false},
        SValueCase{"download local file", F::DownloadAddress, QStringLiteral("file:///dev/zero"), false},
        SValueCase{"download script", F::DownloadAddress, QStringLiteral("javascript:alert(1)"), false},
        SValueCase{"download no host", F::DownloadAddress, QStringLiteral("https:///tarnwick"), false},
        SValueCase{"download blank inside", F::DownloadAddress, QStringLiteral("https://dl.example/a b"), false},
        SValueCase{"download blank around", F::DownloadAddress, QStringLiteral(" https://dl.example/t"), false},
        SValueCase{"download option", F::DownloadAddress, QStringLiteral("--help"), false},
        SValueCase{"download at the length limit", F::DownloadAddress,
                   AddressOfLength("https://dl.example/", kMaxWebAddressLength), true},
        SValueCase{"download over the length limit", F::DownloadAddress,
                   AddressOfLength("https://dl.example/", kMaxWebAddressLength + 1), false},
        SValueCase{"crash https", F::CrashReportAddress, QStringLiteral("https://crash.example/upload"), true},
        SValueCase{"crash http", F::CrashReportAddress, QStringLiteral("http://crash.example/upload"), false},
        SValueCase{"crash https only as a word", F::CrashReportAddress,
                   QStringLiteral("ftp://crash.example/https"), false},
        SValueCase{"crash https with text around", F::CrashReportAddress,
                   QStringLiteral("see https://crash.example/upload"), false},
        SValueCase{"crash no host", F::CrashReportAddress, QStringLiteral("https:///upload"), false},
        SValueCase{"crash line break", F::CrashReportAddress,
                   QStringLiteral("https://crash.example/upload\n\"Injected\"=\"1\""), false},
        SValueCase{"crash at the length limit", F::CrashReportAddress,
                   AddressOfLength("https://crash.example/", kMaxWebAddressLength), true},
        SValueCase{"crash over the length limit", F::CrashReportAddress,
                   AddressOfLength("https://crash.example/", kMaxWebAddressLength + 1), false},
        SValueCase{"mail plain", F::SupportEmail, QStringLiteral("support@orvane-raduvavivov.example"), true},
        SValueCase{"mail symbols and a subdomain", F::SupportEmail,
                   QStringLiteral("Support.Team+tw@mail.Orvane-Raduvavivov.EXAMPLE"), true},
        SValueCase{"mail domain only in the text", F::SupportEmail,
                   QStringLiteral("evil@attacker.example?orvane-raduvavivov.example"), false},
        SValueCase{"mail look-alike domain", F::SupportEmail,
                   QStringLiteral("support@evil-orvane-raduvavivov.example"), false},
        SValueCase{"mail domain then more", F::SupportEmail,
                   QStringLiteral("support@orvane-raduvavivov.example.attacker.example"), false},
        SValueCase{"mail no local part", F::SupportEmail, QStringLiteral("@orvane-raduvavivov.example"), false},
        SValueCase{"mail bare domain", F::SupportEmail, QStringLiteral("orvane-raduvavivov.example"), false},
        SValueCase{"mail two at signs", F::SupportEmail, QStringLiteral("a@b@orvane-raduvavivov.example"), false},
        SValueCase{"mail markup", F::SupportEmail, QStringLiteral("<b>x</b>@orvane-raduvavivov.example"), false},
        SValueCase{"mail blank", F::SupportEmail, QStringLiteral("sup port@orvane-raduvavivov.example"), false},
        SValueCase{"mail line break", F::SupportEmail, QStringLiteral("support@orvane-raduvavivov.example\n"), false},
        SValueCase{"mail leading dot", F::SupportEmail, QStringLiteral(".support@orvane-raduvavivov.example"), false},
        SValueCase{"mail double dot", F::SupportEmail, QStringLiteral("sup..port@orvane-raduvavivov.example"), false},
        SValueCase{"mail empty label", F::SupportEmail, QStringLiteral("support@mail..orvane-raduvavivov.example"), false},
        SValueCase{"mail hyphen edge", F::SupportEmail, QStringLiteral("support@-mail.orvane-raduvavivov.example"), false},
        SValueCase{"mail local part at its limit", F::SupportEmail,
                   QString(kMaxEmailLocalPartLength, u's') + QStringLiteral("@orvane-raduvavivov.example"), true},
        SValueCase{"mail local part over its limit", F::SupportEmail,
                   QString(kMaxEmailLocalPartLength + 1, u's') + QStringLiteral("@orvane-raduvavivov.example"), false},
        SValueCase{"mail at the length limit", F::SupportEmail, MailboxOfLength(kMaxEmailLength), true},
        SValueCase{"mail over the length limit", F::SupportEmail, MailboxOfLength(kMaxEmailLength + 1), false}),
    [](const ::testing::TestParamInfo<SValueCase>& info) {
        // Names may hold only letters, digits and underscores. The cast to unsigned char keeps
        // std::isalnum defined for bytes above 127.
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

} // namespace
