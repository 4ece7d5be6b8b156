#include "webcheck/VersionFile.h"

#include "VersionFileFixture.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char* text;
    float version;
};

class VersionNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(VersionNumbers, ReadTheLeadingNumberWithinZeroToTen)
{
    EXPECT_EQ(VersionFromText(QString::fromUtf8(GetParam().text)), GetParam().version)
        << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VersionNumbers,
    ::testing::Values(NumberCase{"1.30", 1.3f}, NumberCase{" 1.30 ", 1.3f}, NumberCase{"\n\t 1.30\n", 1.3f},
                      NumberCase{"10", 10.0f}, NumberCase{"0", 0.0f}, NumberCase{"+2.5", 2.5f},
                      NumberCase{".5", 0.5f}, NumberCase{"3.", 3.0f}, NumberCase{"2e0", 2.0f},
                      NumberCase{"1E1", 10.0f}, NumberCase{"5e-1", 0.5f},
                      // Reading stops at the first character that does not fit.
                      NumberCase{"1.5beta", 1.5f}, NumberCase{"1e", 1.0f}, NumberCase{"1e+", 1.0f},
                      NumberCase{"1,5", 1.0f}, NumberCase{"0x5", 0.0f}, NumberCase{"2 .5", 2.0f},
                      // No number, or one outside 0..10.
                      NumberCase{"", 0.0f}, NumberCase{"abc", 0.0f}, NumberCase{"-", 0.0f},
                      NumberCase{".", 0.0f}, NumberCase{"12", 0.0f}, NumberCase{"-1", 0.0f},
                      NumberCase{"10.001", 0.0f}, NumberCase{"1e999", 0.0f}, NumberCase{"inf", 0.0f},
                      NumberCase{"nan", 0.0f}, NumberCase{"\xd9\xa3", 0.0f} /* an Arabic-Indic three */));

TEST(VersionFile, FullFileFillsEveryValue)
{
    SWebCheckResults r;
    ReadVersionFile(FullVersionFile(), r);
    ExpectFullResults(r);
}

TEST(VersionFile, CarriageReturnLineEndsReadTheSame)
{
    QString crlf = FullVersionFile();
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    SWebCheckResults r;
    ReadVersionFile(crlf, r);
    ExpectFullResults(r);
}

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

TEST(VersionFile, TextsAreKeptAsWritten)
{
    SWebCheckResults r;
    ReadVersionFile(QStringLiteral("<p><Web_Info><Download_URLs>"
                                   "<Primary_Download_URL> https://a.example/?x=1&amp;y=2 </Primary_Download_URL>"
                                   "</Download_URLs></Web_Info></p>"),
                    r);
    EXPECT_EQ(r.m_strPrimaryUrl, QStringLiteral(" https://a.example/?x=1&y=2 "));
}

} // namespace
