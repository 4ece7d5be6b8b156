/*
 * Tests how a version file's text becomes SWebCheckResults. VersionFromText turns a leading number
 * into a version. ReadVersionFile walks the XML groups and fills the updater version, firmware
 * slots, support address and download URLs. ReadVersionFileBody first decodes raw bytes and then
 * reads them. Each test starts from a fresh SWebCheckResults and compares it with the fixture's
 * full or initial results, or with the step and subject recorded in m_check. Files that are not
 * XML, are cut short or carry an internal subset are expected to keep the initial values, while
 * the step says why.
 */
#include "webcheck/VersionFile.h"

#include "VersionFileFixture.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <ostream>

namespace {

// One input text and the float VersionFromText must return for it, with 0 standing for no usable
// number.
struct NumberCase {
    const char* text;
    float version;
};

class VersionNumbers : public ::testing::TestWithParam<NumberCase> {};

// The comparison is exact, so the parse must yield the same float a literal of that number gives,
// e.g. 1.3f for "1.30". The streamed text names the failing input, which the float alone would not
// show.
TEST_P(VersionNumbers, ReadTheLeadingNumberFromZeroToBelowTen)
{
    EXPECT_EQ(VersionFromText(QString::fromUtf8(GetParam().text)), GetParam().version)
        << '"' << GetParam().text << '"';
}

// The first group holds well-formed numbers with blanks, a sign, no digits on one side of the
// point, or an exponent. The next group reads only a prefix, so "1e+" gives 1 and "0x5" gives 0.
// The last gives 0 because the number lies outside [0, 10): "1E1" reads as 10 and is rejected,
// while "9.99" still passes.
INSTANTIATE_TEST_SUITE_P(
    Texts, VersionNumbers,
    ::testing::Values(NumberCase{"1.30", 1.3f}, NumberCase{" 1.30 ", 1.3f}, NumberCase{"\n\t 1.30\n", 1.3f},
                      NumberCase{"9.99", 9.99f}, NumberCase{"0", 0.0f}, NumberCase{"+2.5", 2.5f},
                      NumberCase{".5", 0.5f}, NumberCase{"3.", 3.0f}, NumberCase{"2e0", 2.0f},
                      NumberCase{"5e-1", 0.5f},
                      // Reading stops at the first character that does not fit.
                      NumberCase{"1.5beta", 1.5f}, NumberCase{"1e", 1.0f}, NumberCase{"1e+", 1.0f},
                      NumberCase{"1,5", 1.0f}, NumberCase{"0x5", 0.0f}, NumberCase{"2 .5", 2.0f},
                      // No number, or one outside 0 up to (not including) 10.
                      NumberCase{"10", 0.0f}, NumberCase{"1E1", 0.0f}, NumberCase{"2024.1", 0.0f},
                      NumberCase{"", 0.0f}, NumberCase{"abc", 0.0f}, NumberCase{"-", 0.0f},
                      NumberCase{".", 0.0f}, NumberCase{"12", 0.0f}, NumberCase{"-1", 0.0f},
                      NumberCase{"10.001", 0.0f}, NumberCase{"1e999", 0.0f}, NumberCase{"inf", 0.0f},
                      NumberCase{"nan", 0.0f}, NumberCase{"\xd9\xa3", 0.0f} /* an Arabic-Indic three */));

// The fixture's complete file must fill every value the fixture checks.
TEST(VersionFile, FullFileFillsEveryValue)
{
    SWebCheckResults r;
    ReadVersionFile(FullVersionFile(), r);
    ExpectFullResults(r);
}

// Every LF becomes CR LF, and the read must still give exactly the full results.
TEST(VersionFile, CarriageReturnLineEndsReadTheSame)
{
    QString crlf = FullVersionFile();
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    SWebCheckResults r;
    ReadVersionFile(crlf, r);
    ExpectFullResults(r);
}

// An empty text, an HTML error page, the full file missing its last 20 characters, and plain
// prose. Each is read into its own fresh result, and none may change a value.
TEST(VersionFile, BrokenOrForeignFilesLeaveTheInitialValues)
{
    for (const QString& text : {QString(), QStringLiteral("<html><body>Not Found</body></html>"),
                                FullVersionFile().left(FullVersionFile().size() - 20),
                                QStringLiteral("no xml at all")}) {
        SWebCheckResults r;
        ReadVersionFile(text, r);
        ExpectInitialResults(r);
    }
}

// The firmware elements are expected in one order, and the reader only moves forward. While
// searching for VK3100 it passes over the VK3400 written before it, so slot 4 stays 0 while slots
// 0 and 15 are filled.
TEST(VersionFile, AnElementBeforeOneAlreadyReadIsSkipped)
{
    SWebCheckResults r;
    ReadVersionFile(QStringLiteral("<p><Program_Info>"
                                   "<Firmware_Version_VK3400>2.5</Firmware_Version_VK3400>"
                                   "<Firmware_Version_VK3100>1.5</Firmware_Version_VK3100>"
                                   "<Firmware_Version_VK3600>3.5</Firmware_Version_VK3600>"
                                   "</Program_Info></p>"),
                    r);
    EXPECT_EQ(r.m_fUpdaterVersion, -1.0f); // no Program_Version
    EXPECT_EQ(r.m_fFirmwareVersion[0], 1.5f);
    EXPECT_EQ(r.m_fFirmwareVersion[4], 0.0f);
    EXPECT_EQ(r.m_fFirmwareVersion[15], 3.5f); // a missing element only loses its own slot
}

// The element is found but its text is no number, so the updater version becomes 0 rather than
// keeping its initial -1. The firmware text 12 lies outside [0, 10) and also gives 0.
TEST(VersionFile, ProgramVersionThatIsNoNumberReadsAsZero)
{
    SWebCheckResults r;
    ReadVersionFile(QStringLiteral("<p><Program_Info><Program_Version>soon</Program_Version>"
                                   "<Firmware_Version_VK3100>12</Firmware_Version_VK3100>"
                                   "</Program_Info></p>"),
                    r);
    EXPECT_EQ(r.m_fUpdaterVersion, 0.0f);
    EXPECT_EQ(r.m_fFirmwareVersion[0], 0.0f);
}

// The groups are matched by name among the root's children, in any order and beside unknown ones
// such as Other. The root's own name is not required here, since the other tests use p.
TEST(VersionFile, GroupsAreFoundInAnyOrderAmongTheRootsChildren)
{
    SWebCheckResults r;
    ReadVersionFile(QStringLiteral("<XML_DIZ_INFO><Other/>"
                                   "<Web_Info><Download_URLs>"
                                   "<Additional_Download_URL_1>https://b.example/</Additional_Download_URL_1>"
                                   "</Download_URLs></Web_Info>"
                                   "<Program_Info><Program_Version>1.30</Program_Version></Program_Info>"
                                   "<Company_Info><Support_Info>"
                                   "<Software_Support_Email>help@a.example</Software_Support_Email>"
                                   "</Support_Info></Company_Info></XML_DIZ_INFO>"),
                    r);
    EXPECT_EQ(r.m_strSupportEmail, QStringLiteral("help@a.example"));
    EXPECT_EQ(r.m_fUpdaterVersion, 1.3f);
    EXPECT_TRUE(r.m_strPrimaryUrl.isEmpty());
    EXPECT_EQ(r.m_strAdditionalUrl, QStringLiteral("https://b.example/")); // read without the primary
}

// Element text is taken untrimmed and the entity is resolved. The blanks at both ends stay, and
// the URL holds a single ampersand.
TEST(VersionFile, TextsAreKeptAsWritten)
{
    SWebCheckResults r;
    ReadVersionFile(QStringLiteral("<p><Web_Info><Download_URLs>"
                                   "<Primary_Download_URL> https://a.example/?x=1&amp;y=2 </Primary_Download_URL>"
                                   "</Download_URLs></Web_Info></p>"),
                    r);
    EXPECT_EQ(r.m_strPrimaryUrl, QStringLiteral(" https://a.example/?x=1&y=2 "));
}

// One file with the step and subject ReadVersionFile must record in m_check. An empty subject
// means the step carries no message; what labels the case.
struct SStepCase {
    const char* what;
    QString text;
    ECheckStep step;
    QString subject;
};

// Lets gtest print a case by its label instead of dumping the struct's raw bytes.
void PrintTo(const SStepCase& c, std::ostream* out)
{
    *out << c.what;
}

class VersionFileSteps : public ::testing::TestWithParam<SStepCase> {};

TEST_P(VersionFileSteps, SayWhetherAUsableVersionWasRead)
{
    const SStepCase& c = GetParam();
    SWebCheckResults r;
    ReadVersionFile(c.text, r);
    EXPECT_EQ(r.m_check.step, c.step);
    EXPECT_EQ(r.m_check.subject, c.subject);
}

// Wraps one text as the only Program_Version in a minimal file whose root is p.
QString WithProgramVersion(const QString& version)
{
    return QStringLiteral("<p><Program_Info><Program_Version>%1</Program_Version></Program_Info></p>").arg(version);
}

// NotXml carries the parser's message as subject when it has one. NoUsableVersion means the XML
// parsed but gave no version in (0, 10): 0.00, 10 and 2024.1 all fail, while 9.99 passes. The
// internal-subset case keeps the full file but swaps its first line for a document type declaring
// an entity.
INSTANTIATE_TEST_SUITE_P(
    Files, VersionFileSteps,
    ::testing::Values(
        SStepCase{"the full file", FullVersionFile(), ECheckStep::VersionRead, {}},
        SStepCase{"a version just below ten", WithProgramVersion(QStringLiteral("9.99")), ECheckStep::VersionRead, {}},
        SStepCase{"nothing", QString(), ECheckStep::NotXml, {}},
        SStepCase{"no markup", QStringLiteral("Program_Version 1.30"), ECheckStep::NotXml,
                  QStringLiteral("Element tag not found")},
        SStepCase{"a file cut short", FullVersionFile().left(FullVersionFile().size() - 20), ECheckStep::NotXml,
                  QStringLiteral("End tag does not correspond to Web_Info")},
        SStepCase{"an error page", QStringLiteral("<html><body>Not Found</body></html>"),
                  ECheckStep::NoUsableVersion, {}},
        SStepCase{"no Program_Version", QStringLiteral("<p><Program_Info/></p>"), ECheckStep::NoUsableVersion, {}},
        SStepCase{"an empty Program_Version", WithProgramVersion(QString()), ECheckStep::NoUsableVersion, {}},
        SStepCase{"a version of 0", WithProgramVersion(QStringLiteral("0.00")), ECheckStep::NoUsableVersion, {}},
        SStepCase{"a version of 10", WithProgramVersion(QStringLiteral("10")), ECheckStep::NoUsableVersion, {}},
        SStepCase{"a version of 2024.1", WithProgramVersion(QStringLiteral("2024.1")), ECheckStep::NoUsableVersion, {}},
        SStepCase{"a document type with an internal subset",
                  QStringLiteral("<!DOCTYPE XML_DIZ_INFO [ <!ENTITY v \"1.30\"> ]>") + FullVersionFile().mid(FullVersionFile().indexOf(u'\n')),
                  ECheckStep::InternalSubset, {}}));

// Even an empty internal subset stops the read. The rest of the full file is present, yet no value
// is taken from it.
TEST(VersionFile, AFileWithAnInternalSubsetIsNotReadAtAll)
{
    SWebCheckResults r;
    ReadVersionFile(QStringLiteral("<!DOCTYPE p [ ]>") + FullVersionFile().mid(FullVersionFile().indexOf(u'\n')), r);
    ExpectInitialResults(r);
}

// The full file is re-encoded as big-endian UTF-16 behind a byte-order mark, with CR LF line ends
// and a matching declaration. Decoding the whole body first and then dropping carriage returns
// must give the full results.
TEST(VersionFileBody, IsDecodedAsAWholeAndItsCarriageReturnsRemoved)
{
    QString crlf = FullVersionFile();
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    crlf.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
    QStringEncoder utf16(QStringConverter::Utf16BE);
    SWebCheckResults r;
    ReadVersionFileBody(QByteArray("\xFE\xFF") + QByteArray(utf16.encode(crlf)), r);
    ExpectFullResults(r);
    EXPECT_EQ(r.m_check.step, ECheckStep::VersionRead);
}

// Two bodies that give no text. One is the full file with a trailing byte that cannot end UTF-8,
// reported as Undecodable with the encoding's name. The other declares an encoding the decoder
// does not read, reported as UnknownEncoding with the name as written.
TEST(VersionFileBody, ThatDoesNotDecodeIsNotRead)
{
    const struct {
        QByteArray body;
        ECheckStep step;
        QString subject;
    } cases[] = {
        {FullVersionFile().toLatin1() + "\xE9", ECheckStep::Undecodable, QStringLiteral("UTF-8")},
        {FullVersionFile().replace(QStringLiteral("UTF-8"), QStringLiteral("EBCDIC-US")).toLatin1(),
         ECheckStep::UnknownEncoding, QStringLiteral("EBCDIC-US")},
    };
    for (const auto& c : cases) {
        SWebCheckResults r;
        ReadVersionFileBody(c.body, r);
        ExpectInitialResults(r);
        EXPECT_EQ(r.m_check.step, c.step) << c.subject.toStdString();
        EXPECT_EQ(r.m_check.subject, c.subject);
    }
}

} // namespace
