#include "webcheck/OnlineResults.h"
#include "webcheck/VersionFetch.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"

#include "TestCertificateSet.h"
#include "ServeEvents.h"
#include "TlsTestServer.h"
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

constexpr int kWorkDeadlineMs = 30000;
constexpr int kTakeOverMs = kOnlineTakeOverMs;
constexpr int kLateAnswerMs = 8000; // a server slower than that
constexpr int kEndlessTickMs = 2;
constexpr int kEndlessChunkBytes = 64 * 1024;
// A fetch limit short enough for a test, and how late after it the check may report.
constexpr int kShortFetchLimitMs = 500;
constexpr int kLimitSlackMs = 3000;

QByteArray CrLf(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toLatin1();
}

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

    static std::unique_ptr<CTlsTestServer> TrustedServer()
    {
        auto server = std::make_unique<CTlsTestServer>(s_certificates->m_valid, s_certificates->m_serverKey);
        EXPECT_TRUE(server->ListenLocally());
        return server;
    }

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

TEST_F(WebCheck, UnreachableServerLeavesTheInitialValues)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    CWebCheckThread thread;
    ExpectInitialResults(RunCheck(thread, QStringLiteral("https://127.0.0.1:%1/pad.xml").arg(port)));
}

TEST_F(WebCheck, UntrustedCertificateFailsTheFetch)
{
    CTlsTestServer server(s_certificates->m_selfSigned, s_certificates->m_serverKey);
    ASSERT_TRUE(server.ListenLocally());
    server.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", FullVersionFile().toLatin1()));
    CWebCheckThread thread;
    ExpectInitialResults(RunCheck(thread, server.Url("/pad.xml")));
    EXPECT_EQ(server.RequestCount(), 0); // nothing was sent over the untrusted channel
}

TEST_F(WebCheck, EndlessBodyIsCutAtTheLimitAndFails)
{
    auto server = TrustedServer();
    // A believable start, then filler that never closes the file.
    const QByteArray filler = QByteArray("<Filler>0123456789abcdef</Filler>\n").repeated(kEndlessChunkBytes / 34);
    server->SetEndlessBody(filler, kEndlessTickMs,
                           "<XML_DIZ_INFO><Program_Info><Program_Version>1.30</Program_Version>");
    CWebCheckThread thread;
    ExpectInitialResults(RunCheck(thread, server->Url("/pad.xml")));
    EXPECT_GT(server->BodyBytesSent(), kMaxVersionFileBytes);
}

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

    ASSERT_TRUE(ServeUntil([&] { return thread.IsWorkDone(); }, kWorkDeadlineMs));
    ExpectFullResults(thread.Results());
}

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

struct FetchCase {
    const char* what;
    QByteArray response;
    bool ok;
    const char* text;
};

class Fetch : public WebCheck, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(Fetch, TakesTheBodyAsSingleByteText)
{
    const FetchCase& c = GetParam();
    auto server = TrustedServer();
    server->SetAnswer(c.response);
    QString text = QStringLiteral("stale");
    EXPECT_EQ(FetchVersionFile(server->Url("/pad.xml"), text), c.ok) << c.what;
    EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, Fetch,
    ::testing::Values(
        FetchCase{"carriage returns removed", CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", "<a>\r\n1\r</a>\r\n"),
                  true, "<a>\n1</a>\n"},
        FetchCase{"the status code is not examined",
                  CTlsTestServer::HttpResponse("HTTP/1.1 404 Not Found", "<html>gone</html>"), true,
                  "<html>gone</html>"},
        FetchCase{"an empty body", CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", ""), true, ""},
        FetchCase{"bytes are widened one for one", CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", "caf\xe9"),
                  true, "caf\xe9"},
        FetchCase{"a zero byte ends the chunk's text",
                  CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", QByteArray("<a>1</a>\0junk", 13)), true,
                  "<a>1</a>"},
        FetchCase{"a body over the limit",
                  CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", QByteArray(kMaxVersionFileBytes + 1, 'x')),
                  false, ""}));

TEST_F(WebCheck, BodyAtTheLimitIsKeptWhole)
{
    auto server = TrustedServer();
    server->SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", QByteArray(kMaxVersionFileBytes, 'x')));
    QString text;
    ASSERT_TRUE(FetchVersionFile(server->Url("/pad.xml"), text));
    EXPECT_EQ(text.size(), kMaxVersionFileBytes);
}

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
        QString text;
        EXPECT_EQ(FetchVersionFile(redirecting->Url("/pad.xml"), text), c.followed) << c.target->Url("").toStdString();
        EXPECT_EQ(text.isEmpty(), !c.followed);
        EXPECT_EQ(c.target->RequestCount(), c.followed ? 1 : 0);
    }
}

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
    qunsetenv(kVersionUrlEnvVar);
}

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
        QString text = QStringLiteral("stale");
        EXPECT_FALSE(FetchVersionFile(url, text)) << url.toStdString();
        EXPECT_TRUE(text.isEmpty()) << url.toStdString();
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
        ExpectInitialResults(RunCheck(thread, QStringLiteral("https://127.0.0.1:%1/pad.xml").arg(server->serverPort())));
        EXPECT_GE(elapsed.elapsed(), kShortFetchLimitMs) << c.what;
        EXPECT_LT(elapsed.elapsed(), kShortFetchLimitMs + kLimitSlackMs) << c.what;
        EXPECT_EQ(server->RequestCount(), c.tls ? 1 : 0) << c.what;
        EXPECT_TRUE(ServeUntil([&] { return server->findChildren<QTcpSocket*>().isEmpty(); }, kWorkDeadlineMs))
            << c.what << ": the connection is still open";
        EXPECT_TRUE(thread.isRunning()) << c.what; // idling, as after any check
        thread.quit();
        EXPECT_TRUE(thread.wait(kWorkDeadlineMs)) << c.what;
    }
}

} // namespace
