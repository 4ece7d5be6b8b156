// How a check ended, as the front ends name it: the four outcomes and the line that says why.
#include "webcheck/OnlineResults.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Walks every step through OutcomeOf and CheckOutcomeName. The four names are ok, unreachable, not
// a version file and too large. Each failure step other than TooLarge lands in one of the middle
// two.
TEST(CheckOutcome, EachStepBelongsToOneOfTheFourOutcomes)
{
    const struct {
        ECheckStep step;
        const char* outcome;
    } cases[] = {
        {ECheckStep::VersionRead, "ok"},
        {ECheckStep::NotFinished, "unreachable"},
        {ECheckStep::AddressRefused, "unreachable"},
        {ECheckStep::NetworkError, "unreachable"},
        {ECheckStep::TimedOut, "unreachable"},
        {ECheckStep::RedirectRefused, "unreachable"},
        {ECheckStep::UnknownEncoding, "not a version file"},
        {ECheckStep::Undecodable, "not a version file"},
        {ECheckStep::NotXml, "not a version file"},
        {ECheckStep::InternalSubset, "not a version file"},
        {ECheckStep::NoUsableVersion, "not a version file"},
        {ECheckStep::TooLarge, "too large"},
    };
    // The expected name is streamed after the check, so a failing row says which outcome it was
    // meant to reach.
    for (const auto& c : cases)
        EXPECT_EQ(CheckOutcomeName(OutcomeOf(c.step)), QString::fromLatin1(c.outcome)) << c.outcome;
}

struct SLineCase {
    const char* what;
    ECheckStep step;
    float updaterVersion;
    int httpStatus;
    QString subject;
    QString line;
};

// googletest calls this to print a parameter, so a failing case shows its short description rather
// than its fields.
void PrintTo(const SLineCase& c, std::ostream* out)
{
    *out << c.what;
}

class CheckLine : public ::testing::TestWithParam<SLineCase> {};

TEST_P(CheckLine, NamesTheOutcomeAndWhy)
{
    const SLineCase& c = GetParam();
    SWebCheckResults found;
    found.m_fUpdaterVersion = c.updaterVersion;
    // m_check is filled from the step, the HTTP status and the subject text; together with the
    // updater version these are all that CheckOutcomeLine is given here.
    found.m_check = {c.step, c.httpStatus, c.subject};
    EXPECT_EQ(CheckOutcomeLine(found), c.line);
}

// In the network row the control characters are dropped and the line break becomes a space. In the
// reader row the 31-character prefix plus 300 letters is cut to 199 characters and an ellipsis,
// 200 in all. The two NoUsableVersion rows differ in the version read and the status, and so
// expect different reasons.
INSTANTIATE_TEST_SUITE_P(
    Lines, CheckLine,
    ::testing::Values(
        SLineCase{"read", ECheckStep::VersionRead, 1.3f, 200, {}, QStringLiteral("Online check: ok (updater 1.30 online)")},
        SLineCase{"no answer by the take-over", ECheckStep::NotFinished, -1.0f, 0, {},
                  QStringLiteral("Online check: unreachable (no answer within 7 s)")},
        SLineCase{"the network's words, made printable", ECheckStep::NetworkError, -1.0f, 0,
                  QStringLiteral("Host \x1b]0;owned\x07x.example\nnot found"),
                  QStringLiteral("Online check: unreachable (Host ]0;ownedx.example not found)")},
        SLineCase{"the reader's words, cut short", ECheckStep::NotXml, -1.0f, 200,
                  QStringLiteral("End tag does not correspond to ") + QString(300, u'a'),
                  QStringLiteral("Online check: not a version file (not XML: End tag does not correspond to ") +
                      QString(168, u'a') + QChar(0x2026) + QLatin1Char(')')},
        SLineCase{"an empty answer", ECheckStep::NotXml, -1.0f, 200, {},
                  QStringLiteral("Online check: not a version file (not XML)")},
        SLineCase{"an error page", ECheckStep::NoUsableVersion, -1.0f, 404, {},
                  QStringLiteral("Online check: not a version file (no Program_Version; the server answered with "
                                 "status 404)")},
        SLineCase{"a version out of range", ECheckStep::NoUsableVersion, 0.0f, 200, {},
                  QStringLiteral("Online check: not a version file (Program_Version is not a number above 0 and "
                                 "below 10)")},
        SLineCase{"an encoding that is not read", ECheckStep::UnknownEncoding, -1.0f, 200, QStringLiteral("Shift_JIS"),
                  QStringLiteral("Online check: not a version file (its encoding \"Shift_JIS\" is not one that is read)")},
        SLineCase{"bytes that are not text", ECheckStep::Undecodable, -1.0f, 200, QStringLiteral("UTF-8"),
                  QStringLiteral("Online check: not a version file (not UTF-8 text)")},
        SLineCase{"too large", ECheckStep::TooLarge, -1.0f, 200, {},
                  QStringLiteral("Online check: too large (the answer is over 1048576 bytes)")}),
    [](const ::testing::TestParamInfo<SLineCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes an underscore; "the reader's words, cut short" becomes
        // the_reader_s_words__cut_short.
        QString name = QString::fromLatin1(info.param.what);
        for (QChar& ch : name) {
            if (!ch.isLetterOrNumber())
                ch = u'_';
        }
        return name.toStdString();
    });

} // namespace
