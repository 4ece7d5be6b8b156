// The version check against servers that must not be believed or that never finish: whatever
// they send, no value reaches the window's online results or the settings, the check gives up
// before the dialog takes the results over, and the thread still ends when asked.
#include "webcheck/OnlineResults.h"
#include "webcheck/VersionFetch.h"
#include "webcheck/WebCheckThread.h"

#include "TestCertificateSet.h"
#include "ServeEvents.h"
#include "TlsTestServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// The dialog takes the thread's results over at this time; a check that fails must be over by
// then, so the window shows a settled outcome.
constexpr int kGiveUpWithinMs = kOnlineTakeOverMs;
// A thread asked to quit in the middle of a fetch ends within this time.
constexpr int kQuitWithinMs = 5000;
// How long a trickling server is watched before the results are looked at.
constexpr int kTrickleWatchMs = 1500;
constexpr int kTrickleIntervalMs = 500;
constexpr int kFastIntervalMs = 1;

// A version file that would change everything if it were believed: a newer updater, newer
// firmware for the VK3100B, and both settings texts.
const QByteArray kVersionFile =
    "<?xml version=\"1.0\"?>\n"
    "<XML_DIZ_INFO>\n"
    " <Company_Info><Support_Info>"
    "<Software_Support_Email>support@orvane-raduvavivov.example</Software_Support_Email>"
    "</Support_Info></Company_Info>\n"
    " <Program_Info><Program_Version>1.30</Program_Version>"
    "<Firmware_Version_VK3100B>9.00</Firmware_Version_VK3100B></Program_Info>\n"
    " <Web_Info><Download_URLs>"
    "<Primary_Download_URL>https://www.orvane-raduvavivov.example/new/</Primary_Download_URL>"
    "<Additional_Download_URL_1>https://crash.orvane-raduvavivov.example/new</Additional_Download_URL_1>"
    "</Download_URLs></Web_Info>\n"
    "</XML_DIZ_INFO>\n";
constexpr size_t kVk3100bSlot = 1;

SAppSettings SettingsBefore()
{
    SAppSettings settings;
    settings.m_bUseUSBPort = 1;
    settings.m_nPortNum = 7;
    settings.m_strUploadCrashURL = QStringLiteral("https://crash.orvane-raduvavivov.example/before");
    settings.m_strUploadCrashEmail = QStringLiteral("before@orvane-raduvavivov.example");
    return settings;
}

void ExpectSameSettings(const SAppSettings& a, const SAppSettings& b)
{
    EXPECT_EQ(a.m_bUseUSBPort, b.m_bUseUSBPort);
    EXPECT_EQ(a.m_nPortNum, b.m_nPortNum);
    EXPECT_EQ(a.m_strUploadCrashURL, b.m_strUploadCrashURL);
    EXPECT_EQ(a.m_strUploadCrashEmail, b.m_strUploadCrashEmail);
}

void ExpectNothingFound(const SWebCheckResults& r)
{
    EXPECT_EQ(r.m_fUpdaterVersion, -1.0f);
    for (float version : r.m_fFirmwareVersion)
        EXPECT_EQ(version, 0.0f);
    EXPECT_TRUE(r.m_strPrimaryUrl.isEmpty());
    EXPECT_TRUE(r.m_strAdditionalUrl.isEmpty());
    EXPECT_TRUE(r.m_strSupportEmail.isEmpty());
}

// The dialog's take-over of a check that found nothing: the settings keep their values, the
// online versions stay unread, no address is known, and nothing is announced.
void ExpectNothingTakenOver(const SWebCheckResults& found)
{
    SAppSettings settings = SettingsBefore();
    SOnlineState state;
    const SOnlineState stateBefore = state;
    const SOnlineOutcome outcome = TakeOverOnlineResults(found, state, settings);
    ExpectSameSettings(settings, SettingsBefore());
    EXPECT_EQ(state.m_fOnlineFirmware, stateBefore.m_fOnlineFirmware);
    EXPECT_LE(state.m_fOnlineUpdaterVersion, 0.0f);
    EXPECT_TRUE(state.m_strDownloadURL.trimmed().isEmpty());
    EXPECT_FALSE(outcome.anyNewer);
    EXPECT_FALSE(outcome.showNotice);
    EXPECT_FALSE(outcome.unableToContact);
}

enum class ECertificate { Valid, Expired, OtherHost, SelfSigned };
enum class EAnswer { VersionFile, Body, RedirectToPlainHttp, EndlessBody };

struct SServerCase {
    const char* what;
    ECertificate certificate;
    EAnswer answer;
    QByteArray response; // for EAnswer::Body
    bool believed;
    const char* outcome; // as the front ends name it
};

// Failure messages name the case rather than dumping its bytes.
void PrintTo(const SServerCase& c, std::ostream* os)
{
    *os << c.what;
}

class VersionCheckFaults : public ::testing::TestWithParam<SServerCase> {
protected:
    static void SetUpTestSuite()
    {
        s_certificates = std::make_unique<CTestCertificateSet>();
        s_setupError = s_certificates->MakeAndTrustCa();
    }

    void SetUp() override { ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString(); }

    static QSslCertificate Certificate(ECertificate which)
    {
        switch (which) {
        case ECertificate::Valid:
            return s_certificates->m_valid;
        case ECertificate::Expired:
            return s_certificates->m_expired;
        case ECertificate::OtherHost:
            return s_certificates->m_otherHost;
        case ECertificate::SelfSigned:
            return s_certificates->m_selfSigned;
        }
        return QSslCertificate();
    }

    static inline std::unique_ptr<CTestCertificateSet> s_certificates;
    static inline QString s_setupError;
};

TEST_P(VersionCheckFaults, OnlyATrustedCompleteVersionFileIsBelieved)
{
    const SServerCase& c = GetParam();
    CTlsTestServer server(Certificate(c.certificate), s_certificates->m_serverKey);
    ASSERT_TRUE(server.ListenLocally());
    CTlsTestServer plainServer;
    ASSERT_TRUE(plainServer.ListenLocally());
    plainServer.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", kVersionFile));
    switch (c.answer) {
    case EAnswer::VersionFile:
        server.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", kVersionFile));
        break;
    case EAnswer::Body:
        server.SetAnswer(c.response);
        break;
    case EAnswer::RedirectToPlainHttp:
        server.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 302 Found", "",
                                                      "Location: " + plainServer.Url("/pad.xml").toLatin1() + "\r\n"));
        break;
    case EAnswer::EndlessBody:
        // Whole version files one after the other: a prefix of the body would be believable.
        server.SetEndlessBody(kVersionFile.repeated(64), kFastIntervalMs);
        break;
    }

    CWebCheckThread thread;
    thread.SetUrl(server.Url("/pad.xml"));
    QElapsedTimer elapsed;
    elapsed.start();
    thread.start();
    const bool done = ServeUntil([&] { return thread.IsWorkDone(); }, kGiveUpWithinMs);
    ASSERT_TRUE(done) << c.what << ": still fetching after " << elapsed.elapsed() << " ms";
    const SWebCheckResults found = thread.Results();
    EXPECT_EQ(CheckOutcomeName(OutcomeOf(found.m_check.step)), QString::fromLatin1(c.outcome))
        << c.what << ": " << CheckOutcomeLine(found).toStdString();

    if (c.believed) {
        EXPECT_EQ(found.m_fUpdaterVersion, 1.30f) << c.what;
        EXPECT_EQ(found.m_fFirmwareVersion[kVk3100bSlot], 9.0f) << c.what;
        SAppSettings settings = SettingsBefore();
        SOnlineState state;
        EXPECT_TRUE(TakeOverOnlineResults(found, state, settings).showNotice);
        EXPECT_EQ(settings.m_strUploadCrashURL, QStringLiteral("https://crash.orvane-raduvavivov.example/new"));
    } else {
        ExpectNothingFound(found);
        ExpectNothingTakenOver(found);
    }
    if (c.answer == EAnswer::RedirectToPlainHttp) {
        EXPECT_EQ(plainServer.RequestCount(), 0) << "followed a redirect to plain http";
    }
    if (c.answer == EAnswer::EndlessBody) {
        EXPECT_GT(server.BodyBytesSent(), kMaxVersionFileBytes);
    }

    thread.quit();
    EXPECT_TRUE(thread.wait(kQuitWithinMs)) << c.what;
}

QByteArray Ok(const QByteArray& body)
{
    return CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", body);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, VersionCheckFaults,
    ::testing::Values(
        SServerCase{"trusted server with a good file", ECertificate::Valid, EAnswer::VersionFile, {}, true, "ok"},
        SServerCase{"expired certificate", ECertificate::Expired, EAnswer::VersionFile, {}, false, "unreachable"},
        SServerCase{"self-signed certificate", ECertificate::SelfSigned, EAnswer::VersionFile, {}, false, "unreachable"},
        SServerCase{"certificate for another host", ECertificate::OtherHost, EAnswer::VersionFile, {}, false, "unreachable"},
        SServerCase{"redirect to plain http", ECertificate::Valid, EAnswer::RedirectToPlainHttp, {}, false, "unreachable"},
        SServerCase{"endless body", ECertificate::Valid, EAnswer::EndlessBody, {}, false, "too large"},
        SServerCase{"plain text body", ECertificate::Valid, EAnswer::Body,
                    Ok("Program_Version 1.30\nFirmware_Version_VK3100B 9.00\n"
                       "Additional_Download_URL_1 https://crash.orvane-raduvavivov.example/new\n"),
                    false, "not a version file"},
        SServerCase{"JSON body", ECertificate::Valid, EAnswer::Body,
                    Ok("{\"Program_Info\": {\"Program_Version\": \"1.30\"}, "
                       "\"Additional_Download_URL_1\": \"https://crash.orvane-raduvavivov.example/new\"}"),
                    false, "not a version file"},
        SServerCase{"error page", ECertificate::Valid, EAnswer::Body,
                    CTlsTestServer::HttpResponse("HTTP/1.1 502 Bad Gateway",
                                                 "<!DOCTYPE html><html><body><h1>502</h1></body></html>"),
                    false, "not a version file"},
        SServerCase{"binary body", ECertificate::Valid, EAnswer::Body,
                    Ok(QByteArray("\x1f\x8b\x08\x00<\xff\xfeProgram_Info>\x00\x01<Program_Version>1.30", 44)), false, "not a version file"},
        SServerCase{"empty body", ECertificate::Valid, EAnswer::Body, Ok(""), false, "not a version file"}),
    [](const ::testing::TestParamInfo<SServerCase>& info) {
        QString name = QString::fromLatin1(info.param.what);
        for (QChar& ch : name) {
            if (!ch.isLetterOrNumber())
                ch = u'_';
        }
        return name.toStdString();
    });

// A body that trickles in and never ends keeps the thread fetching, but the dialog does not
// wait for it: what it takes over meanwhile is the initial nothing, even though complete
// version files have already arrived, and closing still ends the thread.
TEST_F(VersionCheckFaults, TricklingEndlessBodyIsNeverTakenAndDoesNotHoldTheClose)
{
    CTlsTestServer server(s_certificates->m_valid, s_certificates->m_serverKey);
    ASSERT_TRUE(server.ListenLocally());
    server.SetEndlessBody(kVersionFile, kTrickleIntervalMs);

    auto thread = std::make_unique<CWebCheckThread>();
    thread->SetUrl(server.Url("/pad.xml"));
    thread->start();
    ServeUntil([] { return false; }, kTrickleWatchMs);
    ASSERT_GT(server.BodyBytesSent(), kVersionFile.size());
    EXPECT_FALSE(thread->IsWorkDone());
    ExpectNothingFound(thread->Results());
    ExpectNothingTakenOver(thread->Results());

    QElapsedTimer elapsed;
    elapsed.start();
    thread.reset();
    EXPECT_LT(elapsed.elapsed(), kQuitWithinMs);
}

} // namespace
