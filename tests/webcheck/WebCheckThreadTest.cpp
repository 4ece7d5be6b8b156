#include "webcheck/VersionFetch.h"
#include "webcheck/WebCheckThread.h"
#include "webcheck/WebConfig.h"

#include "TestCertificateSet.h"
#include "ServeEvents.h"
#include "TlsTestServer.h"
#include "VersionFileFixture.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr int kWorkDeadlineMs = 30000;
constexpr int kTakeOverMs = 7000;   // when the dialog takes the results over
constexpr int kLateAnswerMs = 8000; // a server slower than that
constexpr int kEndlessTickMs = 2;
constexpr int kEndlessChunkBytes = 64 * 1024;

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
        thread.SetEventName(QString());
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

TEST(WebConfig, VersionFileUrlCanBeMovedByTheEnvironment)
{
    qunsetenv(kVersionUrlEnvVar);
    EXPECT_EQ(VersionFileUrl(), QString::fromLatin1(kVersionFileUrl));
    qputenv(kVersionUrlEnvVar, "https://127.0.0.1:8443/pad.xml");
    EXPECT_EQ(VersionFileUrl(), QStringLiteral("https://127.0.0.1:8443/pad.xml"));
    qunsetenv(kVersionUrlEnvVar);
}

} // namespace
