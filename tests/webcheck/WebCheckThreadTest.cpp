/*
 * Tests the online version check end to end against local servers: FetchVersionFile alone,
 * VersionFileUrl's reading of the environment, and CWebCheckThread, which fetches once, reads the
 * file and then stays running in its event loop. The WebCheck fixture makes one certificate set
 * per suite. The test keeps serving through ServeUntil or ServeFor while the check runs on its own
 * thread. Results are read through Results() and IsWorkDone(); a check not yet done shows the
 * initial values with the NotFinished step.
 */
#include "webcheck/OnlineResults.h"
#include "webcheck/VersionFetch.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"

#include "TestCertificateSet.h"
#include "ServeEvents.h"
#include "TlsTestServer.h"
#include "VersionFileCases.h"
#include "VersionFileFixture.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// Upper bound on each wait for the thread or for a server condition.
constexpr int kWorkDeadlineMs = 30000;
// The point at which the late-answer test inspects results that are not ready yet.
constexpr int kTakeOverMs = kOnlineTakeOverMs;
constexpr int kLateAnswerMs = 8000; // a server slower than that
constexpr int kEndlessTickMs = 2;
constexpr int kEndlessChunkBytes = 64 * 1024;
// A fetch limit short enough for a test, and how late after it the check may report.
constexpr int kShortFetchLimitMs = 500;
// A silent-server case must report between 500 and 500 + 3000 = 3500 ms after it starts.
constexpr int kLimitSlackMs = 3000;

// Turns every LF into CR LF and narrows the text to Latin-1 bytes. Characters outside Latin-1
// would turn into question marks, so this only fits text that is already Latin-1.
QByteArray CrLf(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toLatin1();
}

// The certificate set is made once per suite. A setup error is stored rather than asserted in the
// static hook, so that SetUp can fail each test with the message.
class WebCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_certificates = std::make_unique<CTestCertificateSet>();
        s_setupError = s_certificates->MakeAndTrustCa();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString();
    }

    // A server with the valid certificate on a local port. A failed listen is recorded, but the
    // server is still returned, so later expectations fail instead of the test crashing.
    static std::unique_ptr<CTlsTestServer> TrustedServer()
    {
        auto server = std::make_unique<CTlsTestServer>(s_certificates->m_valid, s_certificates->m_serverKey);
        EXPECT_TRUE(server->ListenLocally());
        return server;
    }

    // Starts the thread on url and keeps serving until the work is done or kWorkDeadlineMs passes.
    // A timeout counts as a failure, but the results are returned either way, as the thread holds
    // them at that moment.
    static SWebCheckResults RunCheck(CWebCheckThread& thread, const QString& url)
    {
        thread.SetUrl(url);
        thread.start();
        EXPECT_TRUE(ServeUntil([&] { return thread.IsWorkDone(); }, kWorkDeadlineMs));
        return thread.Results();
    }

    static inline std::unique_ptr<CTestCertificateSet> s_certificates;
    static inline QString s_setupError;
};

// After one check the thread keeps running yet makes no second request within 300 ms. quit then
// ends its event loop, and wait must return before the deadline.
TEST_F(WebCheck, ReadsTheVersionFileOnceAndThenIdles)
{
    auto server = TrustedServer();
    server->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", CrLf(FullVersionFile())));
    CWebCheckThread thread;
    ExpectFullResults(RunCheck(thread, server->Url("/pad/tarnwick.xml")));

    ServeFor(300);
    EXPECT_TRUE(thread.isRunning()); // idling in its event loop, not finished
    EXPECT_EQ(server->RequestCount(), 1);
    thread.quit();
    EXPECT_TRUE(thread.wait(kWorkDeadlineMs));
}

// Listening on port 0 takes a free port, and closing it at once leaves a port that refuses
// connections. The fetch then fails with a network error whose message becomes the subject.
TEST_F(WebCheck, UnreachableServerLeavesTheInitialValues)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    CWebCheckThread thread;
    const SWebCheckResults found = RunCheck(thread, QStringLiteral("https://127.0.0.1:%1/pad.xml").arg(port));
    ExpectInitialResults(found);
    EXPECT_EQ(found.m_check.step, ECheckStep::NetworkError);
    EXPECT_FALSE(found.m_check.subject.isEmpty()); // the network layer's own words
}

// The check does not trust the self-signed certificate, so the handshake fails before any HTTP
// request and the server counts none.
TEST_F(WebCheck, UntrustedCertificateFailsTheFetch)
{
    CTlsTestServer server(s_certificates->m_selfSigned, s_certificates->m_serverKey);
    ASSERT_TRUE(server.ListenLocally());
    server.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", FullVersionFile().toLatin1()));
    CWebCheckThread thread;
    const SWebCheckResults found = RunCheck(thread, server.Url("/pad.xml"));
    ExpectInitialResults(found);
    EXPECT_EQ(found.m_check.step, ECheckStep::NetworkError);
    EXPECT_EQ(server.RequestCount(), 0); // nothing was sent over the untrusted channel
}

// The body never completes, so only size can stop the fetch. TooLarge is reported after the server
// has sent more than kMaxVersionFileBytes, and the Program_Version already sent is not kept.
TEST_F(WebCheck, EndlessBodyIsCutAtTheLimitAndFails)
{
    auto server = TrustedServer();
    // A believable start, then filler that never closes the file.
    const QByteArray filler = QByteArray("<Filler>0123456789abcdef</Filler>\n").repeated(kEndlessChunkBytes / 34);
    // Each filler line is 34 bytes, so 65536 / 34 = 1927 lines make a chunk of 65518 bytes, queued
    // behind the opening tags.
    server->SetEndlessBody(filler, kEndlessTickMs,
                           "<XML_DIZ_INFO><Program_Info><Program_Version>1.30</Program_Version>");
    CWebCheckThread thread;
    const SWebCheckResults found = RunCheck(thread, server->Url("/pad.xml"));
    ExpectInitialResults(found);
    EXPECT_EQ(found.m_check.step, ECheckStep::TooLarge);
    EXPECT_GT(server->BodyBytesSent(), kMaxVersionFileBytes);
}

// The server answers only after kLateAnswerMs. At kTakeOverMs the request has arrived, but
// Results() still holds the initial values and NotFinished. When the answer finally comes, the
// same thread fills in the full results.
TEST_F(WebCheck, ResultsNotReadyAtTheTakeOverStayUnseen)
{
    auto server = TrustedServer();
    server->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", FullVersionFile().toLatin1()), kLateAnswerMs);
    CWebCheckThread thread;
    thread.SetUrl(server->Url("/pad.xml"));
    thread.start();

    ServeFor(kTakeOverMs);
    EXPECT_EQ(server->RequestCount(), 1);
    EXPECT_FALSE(thread.IsWorkDone());
    ExpectInitialResults(thread.Results());
    EXPECT_EQ(thread.Results().m_check.step, ECheckStep::NotFinished);

    ASSERT_TRUE(ServeUntil([&] { return thread.IsWorkDone(); }, kWorkDeadlineMs));
    ExpectFullResults(thread.Results());
    EXPECT_EQ(thread.Results().m_check.step, ECheckStep::VersionRead);
}

// Destroys the thread object while its request waits on a server that holds the answer for
// kWorkDeadlineMs. The test passes if reset returns.
TEST_F(WebCheck, QuittingDuringAFetchEndsTheThread)
{
    auto server = TrustedServer();
    server->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", FullVersionFile().toLatin1()), kWorkDeadlineMs);
    auto thread = std::make_unique<CWebCheckThread>();
    thread->SetUrl(server->Url("/pad.xml"));
    thread->start();
    ASSERT_TRUE(ServeUntil([&] { return server->RequestCount() == 1; }, kWorkDeadlineMs));
    thread.reset(); // must neither hang nor crash
}

// One raw HTTP response and what FetchVersionFile must give for it: the return value, the body,
// the status seen and, on failure, the step.
struct FetchCase {
    const char* what;
    QByteArray response;
    bool ok;
    QByteArray body;
    int httpStatus;
    ECheckStep failure; // when not ok
};

class Fetch : public WebCheck, public ::testing::WithParamInterface<FetchCase> {};

// The body starts as "stale", so each case shows that the call replaces it: with the response body
// on success, or with an empty body on failure.
TEST_P(Fetch, TakesTheBodyAsItsBytes)
{
    const FetchCase& c = GetParam();
    auto server = TrustedServer();
    server->SetAnswer(c.response);
    QByteArray body = "stale";
    SCheckReport report;
    EXPECT_EQ(FetchVersionFile(server->Url("/pad.xml"), body, report), c.ok) << c.what;
    EXPECT_EQ(body, c.body) << c.what;
    EXPECT_EQ(report.httpStatus, c.httpStatus) << c.what;
    if (!c.ok) {
        EXPECT_EQ(report.step, c.failure) << c.what;
    }
}

// The first body is spelled with its length, 14, because its zero byte would end a plain C string
// there. The over-limit case fails as TooLarge yet still records status 200.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Fetch,
    ::testing::Values(
        // Decoding, and the removal of carriage returns, come later, over the whole body.
        FetchCase{"bytes as sent, zero bytes and carriage returns included",
                  CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", QByteArray("<a>\r\n1\0caf\xe9</a>", 14)), true,
                  QByteArray("<a>\r\n1\0caf\xe9</a>", 14), 200, ECheckStep::NotFinished},
        FetchCase{"the status code is not examined",
                  CTlsTestServer::HttpResponse("HTTP/1.1 404 Not Found", "<html>gone</html>"), true,
                  "<html>gone</html>", 404, ECheckStep::NotFinished},
        FetchCase{"an empty body", CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", ""), true, "", 200,
                  ECheckStep::NotFinished},
        FetchCase{"a body over the limit",
                  CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", QByteArray(kMaxVersionFileBytes + 1, 'x')),
                  false, "", 200, ECheckStep::TooLarge}));

// Exactly kMaxVersionFileBytes is within the limit and comes back whole, while one byte more fails
// as in the Fetch cases.
TEST_F(WebCheck, BodyAtTheLimitIsKeptWhole)
{
    auto server = TrustedServer();
    server->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", QByteArray(kMaxVersionFileBytes, 'x')));
    QByteArray body;
    SCheckReport report;
    ASSERT_TRUE(FetchVersionFile(server->Url("/pad.xml"), body, report));
    EXPECT_EQ(body.size(), kMaxVersionFileBytes);
}

// Each round answers 302 with a Location pointing at one target. The https target is followed and
// serves the file. The plain http target is refused with RedirectRefused and never asked, so its
// request count stays 0.
TEST_F(WebCheck, RedirectsAreFollowedOnlyToHttps)
{
    const QByteArray file = FullVersionFile().toLatin1();
    auto secureTarget = TrustedServer();
    secureTarget->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", file));
    CTlsTestServer plainTarget;
    ASSERT_TRUE(plainTarget.ListenLocally());
    plainTarget.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", file));

    const struct {
        CTlsTestServer* target;
        bool followed;
    } cases[] = {{secureTarget.get(), true}, {&plainTarget, false}};
    for (const auto& c : cases) {
        auto redirecting = TrustedServer();
        redirecting->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 302 Found", "",
                                                            "Location: " + c.target->Url("/moved.xml").toLatin1() + "\r\n"));
        QByteArray body;
        SCheckReport report;
        EXPECT_EQ(FetchVersionFile(redirecting->Url("/pad.xml"), body, report), c.followed) << c.target->Url("").toStdString();
        EXPECT_EQ(body.isEmpty(), !c.followed);
        if (!c.followed) {
            EXPECT_EQ(report.step, ECheckStep::RedirectRefused);
        }
        EXPECT_EQ(c.target->RequestCount(), c.followed ? 1 : 0);
    }
}

// Each case sets or unsets the variable named by kVersionUrlEnvVar and captures stderr around
// VersionFileUrl. Unset or empty gives kVersionFileUrl silently, and an https address with a host
// is used as given. Anything else gives an empty URL and one refusal line, including a missing
// host or a second line.
TEST(WebConfig, VersionFileUrlCanBeMovedOnlyToAnHttpsAddress)
{
    const QString refusal = QStringLiteral(
        "TARNWICK_VERSION_URL is not an https address; the online version check is skipped.\n");
    const struct {
        const char* value; // nullptr: not set
        QString url;
        QString stderrText;
    } cases[] = {
        {nullptr, QString::fromLatin1(kVersionFileUrl), QString()},
        {"", QString::fromLatin1(kVersionFileUrl), QString()},
        {"https://127.0.0.1:8443/pad.xml", QStringLiteral("https://127.0.0.1:8443/pad.xml"), QString()},
        {"http://127.0.0.1:8443/pad.xml", QString(), refusal},
        {"file:///tmp/pad.xml", QString(), refusal},
        {"ftp://127.0.0.1/pad.xml", QString(), refusal},
        {"https://", QString(), refusal},
        {"127.0.0.1:8443/pad.xml", QString(), refusal},
        {"https://127.0.0.1/pad.xml\nsecond line", QString(), refusal},
    };
    for (const auto& c : cases) {
        if (c.value)
            qputenv(kVersionUrlEnvVar, c.value);
        else
            qunsetenv(kVersionUrlEnvVar);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(VersionFileUrl(), c.url) << (c.value ? c.value : "(not set)");
        EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStderr()), c.stderrText)
            << (c.value ? c.value : "(not set)");
    }
    // Unset again so that later code sees the built-in address.
    qunsetenv(kVersionUrlEnvVar);
}

// A plain http server, a local file and an empty address are all refused. FetchVersionFile empties
// the body and reports AddressRefused, and a thread given the same address keeps the initial
// results. The plain server must see no request at all.
TEST_F(WebCheck, OnlyHttpsAddressesAreFetched)
{
    CTlsTestServer plain;
    ASSERT_TRUE(plain.ListenLocally());
    plain.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", FullVersionFile().toLatin1()));
    QTemporaryDir dir;
    const QString onDisk = dir.filePath(QStringLiteral("pad.xml"));
    QFile file(onDisk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FullVersionFile().toLatin1());
    file.close();

    for (const QString& url : {plain.Url("/pad.xml"), QUrl::fromLocalFile(onDisk).toString(), QString()}) {
        QByteArray body = "stale";
        SCheckReport report;
        EXPECT_FALSE(FetchVersionFile(url, body, report)) << url.toStdString();
        EXPECT_TRUE(body.isEmpty()) << url.toStdString();
        EXPECT_EQ(report.step, ECheckStep::AddressRefused) << url.toStdString();
        CWebCheckThread thread;
        ExpectInitialResults(RunCheck(thread, url));
    }
    EXPECT_EQ(plain.RequestCount(), 0);
}

// A server that takes the connection and then says nothing: before the TLS handshake (a plain
// listener spoken to in TLS) or after the request. The check gives up at its limit, closes its
// connection and idles; without the limit it would wait for the whole session.
TEST_F(WebCheck, SilentServerFailsTheCheckAtTheFetchLimit)
{
    // Both cases run with a fetch limit of kShortFetchLimitMs, while the server holds its answer
    // for kWorkDeadlineMs, so only the limit can end the check.
    const struct {
        const char* what;
        bool tls;
    } cases[] = {{"silent before the handshake", false}, {"silent after the request", true}};
    for (const auto& c : cases) {
        auto server = c.tls ? TrustedServer() : std::make_unique<CTlsTestServer>();
        if (!c.tls) {
            ASSERT_TRUE(server->ListenLocally());
        }
        server->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", FullVersionFile().toLatin1()),
                          kWorkDeadlineMs);
        CWebCheckThread thread;
        thread.SetFetchLimitMs(kShortFetchLimitMs);
        QElapsedTimer elapsed;
        elapsed.start();
        const SWebCheckResults found =
            RunCheck(thread, QStringLiteral("https://127.0.0.1:%1/pad.xml").arg(server->serverPort()));
        ExpectInitialResults(found);
        EXPECT_EQ(found.m_check.step, ECheckStep::TimedOut) << c.what;
        EXPECT_GE(elapsed.elapsed(), kShortFetchLimitMs) << c.what;
        EXPECT_LT(elapsed.elapsed(), kShortFetchLimitMs + kLimitSlackMs) << c.what;
        EXPECT_EQ(server->RequestCount(), c.tls ? 1 : 0) << c.what;
        // The test waits until the server holds no child socket, which it takes as the connection
        // being closed.
        EXPECT_TRUE(ServeUntil([&] { return server->findChildren<QTcpSocket*>().isEmpty(); }, kWorkDeadlineMs))
            << c.what << ": the connection is still open";
        EXPECT_TRUE(thread.isRunning()) << c.what; // idling, as after any check
        thread.quit();
        EXPECT_TRUE(thread.wait(kWorkDeadlineMs)) << c.what;
    }
}

// The version files of the shared table, each served over https and read by the thread: what
// it reads, and the outcome the front ends name.
class VersionFiles : public WebCheck, public ::testing::WithParamInterface<SVersionFileCase> {};

// For a mismatch, the full outcome line is printed beside the compared name. The updater version
// and primary URL are checked for every case, the redirect target's request count only for a
// redirect to http.
TEST_P(VersionFiles, AreReadAndTheOutcomeNamed)
{
    const SVersionFileCase& c = GetParam();
    CCaseServers servers(c, *s_certificates);
    CWebCheckThread thread;
    const SWebCheckResults found = RunCheck(thread, servers.Url());
    EXPECT_EQ(CheckOutcomeName(OutcomeOf(found.m_check.step)), QString::fromLatin1(c.outcome))
        << CheckOutcomeLine(found).toStdString();
    EXPECT_EQ(found.m_fUpdaterVersion, c.updaterVersion);
    EXPECT_EQ(found.m_strPrimaryUrl, c.primaryUrl);
    if (c.serve == EServe::RedirectToHttp) {
        EXPECT_EQ(servers.TargetRequests(), 0) << "followed a redirect to plain http";
    }
}

// Each generated test is labelled with the case's own name, which gtest requires to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, VersionFiles, ::testing::ValuesIn(VersionFileCases()),
                         [](const ::testing::TestParamInfo<SVersionFileCase>& info) { return std::string(info.param.name); });

} // namespace
