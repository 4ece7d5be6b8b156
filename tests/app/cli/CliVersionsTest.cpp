// `tarnwick-cli versions` with its online check against a version file served over https from
// this process, with a certificate this process alone trusts. The command runs in-process, so
// its wait for the check also runs the server.
#include "app/cli/CliCommands.h"
#include "catalogue/ModelTable.h"
#include "webcheck/WebConfig.h"

#include "TestCertificateSet.h"
#include "TlsTestServer.h"
#include "VersionFileCases.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// One case of the text-output test: what the local server answers, which model line should carry
// the mark, and the exact text expected after the model lines. The scheme defaults to https; a
// case that sets "http" expects the command to refuse the address before any request reaches the
// server.
struct SVersionsCase {
    const char* name;
    // For a null versionFile the test closes the listening socket after taking its port, so the
    // address names a port with nothing behind it.
    const char* versionFile; // nullptr: nothing answers at the address
    // Compared with SLoggerModel::shortName of each list cell.
    const char* markedModel; // nullptr: no line marked
    // Notices and checkLine are joined with no separator, so non-empty notices must end in a line
    // break; an empty string means no notices at all.
    const char* notices;     // what follows the 14 lines
    const char* checkLine;   // the last line
    const char* scheme = "https";
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const SVersionsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Everything written to a stdio stream of the command.
class CCapturedStream {
public:
    // The destructor closes the stream only if std::tmpfile succeeded, and closing removes the
    // file.
    CCapturedStream() : m_file(std::tmpfile()) {}
    ~CCapturedStream()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // Copying is deleted because two copies would close the same FILE twice.
    CCapturedStream(const CCapturedStream&) = delete;
    CCapturedStream& operator=(const CCapturedStream&) = delete;

    FILE* Stream() const { return m_file; }
    // Flushes first so buffered writes from the command reach the file, then rereads everything
    // from the start; each call returns the whole text so far, decoded with the local 8-bit
    // encoding.
    QString Text() const
    {
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray bytes;
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, m_file)) > 0;)
            bytes.append(chunk, static_cast<qsizetype>(got));
        return QString::fromLocal8Bit(bytes);
    }

private:
    FILE* m_file;
};

class CliVersionsTest : public testing::Test {
protected:
    // Runs once for the suite, so the CA is made and trusted once. A failure is kept in
    // s_setupError and reported by every test's SetUp rather than asserted here.
    static void SetUpTestSuite()
    {
        s_certificates = std::make_unique<CTestCertificateSet>();
        s_setupError = s_certificates->MakeAndTrustCa();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString();
        ASSERT_TRUE(m_home.isValid());
        // Each test gets a fresh configuration directory for the command, removed with m_home when
        // the fixture ends.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }

    void TearDown() override
    {
        // Both variables are unset after each test so no address or configuration home leaks into
        // the next one.
        qunsetenv(kVersionUrlEnvVar);
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Runs `versions` with these arguments against `url`; its standard output, or a failure.
    static QString VersionsOutput(const QString& url, const QStringList& options = {})
    {
        // The command takes the version file's address from this environment variable.
        qputenv(kVersionUrlEnvVar, url.toLatin1());
        CCapturedStream out;
        CCapturedStream err;
        SCliIo io;
        io.out = out.Stream();
        io.err = err.Stream();
        // No standard input, so the command cannot be waiting on an answer.
        io.in = nullptr;
        const int exitCode = RunCli(QStringList{QStringLiteral("versions")} + options, io);
        // EXPECT rather than ASSERT because this helper returns a value; the command's error text
        // is shown on failure and the output is still returned.
        EXPECT_EQ(exitCode, 0) << err.Text().toStdString();
        return out.Text();
    }

    static inline std::unique_ptr<CTestCertificateSet> s_certificates;
    static inline QString s_setupError;
    QTemporaryDir m_home;
};

class CliVersions : public CliVersionsTest, public testing::WithParamInterface<SVersionsCase> {};

TEST_P(CliVersions, ListTheCarriedVersionsWithTheOnlineCheck)
{
    const SVersionsCase& c = GetParam();
    // The server presents the valid certificate from the set, which the CA trusted in
    // SetUpTestSuite vouches for.
    CTlsTestServer server(s_certificates->m_valid, s_certificates->m_serverKey);
    ASSERT_TRUE(server.ListenLocally());
    const quint16 port = server.serverPort();
    if (c.versionFile)
        server.SetAnswer(CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", c.versionFile));
    else
        server.close();
    qputenv(kVersionUrlEnvVar, QStringLiteral("%1://127.0.0.1:%2/pad.xml").arg(QLatin1String(c.scheme)).arg(port).toLatin1());

    CCapturedStream out;
    CCapturedStream err;
    SCliIo io;
    io.out = out.Stream();
    io.err = err.Stream();
    io.in = nullptr;
    // Captures the process's own stderr, which is separate from io.err; the warning about a
    // non-https address is expected there.
    testing::internal::CaptureStderr(); // where the address check speaks, for every front end
    const int exitCode = RunCli({QStringLiteral("versions")}, io);
    const QString addressCheck = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_EQ(exitCode, 0) << err.Text().toStdString();

    // Splitting on '\n' leaves an empty last element for the final line break.
    const QStringList lines = out.Text().split(QLatin1Char('\n'));
    // More than 14 elements means the model lines plus at least the check line.
    ASSERT_GT(lines.size(), 14) << out.Text().toStdString();
    int line = 0;
    // Walks the list grid row by row; line advances with every cell, so line i of the output is
    // cell i in row-major order.
    for (int row = 0; row < kListRows; ++row) {
        for (int column = 0; column < kListColumns; ++column, ++line) {
            const SLoggerModel* model = ModelInListCell(row, column);
            ASSERT_NE(model, nullptr);
            // The marked model is expected with version 9.99, the firmware value in kNewerVk3400,
            // and a " *" suffix; every other model gets 0.0.
            const bool marked = c.markedModel && QLatin1String(model->shortName) == QLatin1String(c.markedModel);
            const QString expected = ListLabel(*model, marked ? 9.99f : 0.0f) +
                                     (marked ? QStringLiteral(" *") : QString());
            EXPECT_EQ(lines[line], expected);
        }
    }
    // Rejoining from the line after the model lines restores the line breaks; the empty last
    // element adds the trailing '\n'. For NoVersionFile that gives just "Online check: unreachable
    // (Connection refused)\n".
    EXPECT_EQ(lines.mid(14).join(QLatin1Char('\n')),
              QString::fromLatin1(c.notices) + QString::fromLatin1(c.checkLine) + QLatin1Char('\n'));
    // Over https nothing may reach stderr; over http the exact skip warning is expected and the
    // server must have seen no request.
    if (QLatin1String(c.scheme) == QLatin1String("https")) {
        EXPECT_TRUE(addressCheck.isEmpty()) << addressCheck.toStdString();
    } else {
        EXPECT_EQ(addressCheck, QStringLiteral("TARNWICK_VERSION_URL is not an https address; the "
                                               "online version check is skipped.\n"));
        EXPECT_EQ(server.RequestCount(), 0);
    }
}

// Shared by two cases: updater 1.25 and VK3400 firmware 9.99, so VK3400 is the model to be marked.
const char* const kNewerVk3400 = "<XML_DIZ_INFO><Program_Info><Program_Version>1.25</Program_Version>"
                                 "<Firmware_Version_VK3400>9.99</Firmware_Version_VK3400></Program_Info>"
                                 "</XML_DIZ_INFO>\n";

INSTANTIATE_TEST_SUITE_P(
    Cli, CliVersions,
    testing::Values(
        SVersionsCase{"NewerFirmwareOnline", kNewerVk3400, "VK3400",
                      "New version available\nUpdate available for highlighted loggers\n"
                      "New Updater available.\nIt is highly recommended to use new version for "
                      "highlighted loggers.\n",
                      "Online check: ok (updater 1.25 online)"},
        SVersionsCase{"NewerUpdaterOnly",
                      "<XML_DIZ_INFO><Program_Info><Program_Version>1.26</Program_Version>"
                      "</Program_Info></XML_DIZ_INFO>\n",
                      nullptr,
                      "New version available\nNew Updater available.\nIt is highly recommended to "
                      "use new version for highlighted loggers.\n",
                      "Online check: ok (updater 1.26 online)"},
        SVersionsCase{"UnreadableUpdaterVersion",
                      "<XML_DIZ_INFO><Program_Info><Program_Version>soon</Program_Version>"
                      "<Firmware_Version_VK3400>9.99</Firmware_Version_VK3400></Program_Info>"
                      "</XML_DIZ_INFO>\n",
                      nullptr,
                      "Unable to contact Orvane Raduvavivov server.\nCheck Orvane Raduvavivov "
                      "website for current version: www.orvane-raduvavivov.example\n",
                      "Online check: not a version file (Program_Version is not a number above 0 and below 10)"},
        // The window's texts say nothing here; the last line says why nothing was shown.
        SVersionsCase{"NoVersionFile", nullptr, nullptr, "", "Online check: unreachable (Connection refused)"},
        // The same file offered over plain http is never asked for.
        SVersionsCase{"PlainHttpAddress", kNewerVk3400, nullptr, "",
                      "Online check: unreachable (the version file's address is not an https address)", "http"}),
    [](const testing::TestParamInfo<SVersionsCase>& info) { return std::string(info.param.name); });

// Every version file of the shared table through `versions --json`: the list and the notices
// as events, and last the check event with the outcome the table gives.
class CliVersionFiles : public CliVersionsTest, public testing::WithParamInterface<SVersionFileCase> {};

// CCaseServers sets up whatever the table case calls for and gives its address. Every output line
// must be valid JSON, and the last one must be the check event with exactly three keys: event,
// outcome and a non-empty detail.
TEST_P(CliVersionFiles, EndWithTheCheckEvent)
{
    const SVersionFileCase& c = GetParam();
    CCaseServers servers(c, *s_certificates);
    const QString output = VersionsOutput(servers.Url(), {QStringLiteral("--json")});
    QStringList lines = output.split(QLatin1Char('\n'));
    // takeLast removes the element after the final line break; it being empty proves the output
    // ended with one.
    ASSERT_EQ(lines.takeLast(), QString()) << "the output ends with a line break";
    // More lines than list cells: one per cell, plus at least the check event.
    ASSERT_GT(lines.size(), kListRows * kListColumns) << output.toStdString();
    for (const QString& line : lines) {
        QJsonParseError error;
        QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    const QJsonObject check = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(check.value(QStringLiteral("event")).toString(), QStringLiteral("check"));
    EXPECT_EQ(check.value(QStringLiteral("outcome")).toString(), QString::fromLatin1(c.outcome))
        << check.value(QStringLiteral("detail")).toString().toStdString();
    EXPECT_FALSE(check.value(QStringLiteral("detail")).toString().isEmpty());
    EXPECT_EQ(check.size(), 3);
}

// Every case of the shared table, named by its name field.
INSTANTIATE_TEST_SUITE_P(Table, CliVersionFiles, testing::ValuesIn(VersionFileCases()),
                         [](const testing::TestParamInfo<SVersionFileCase>& info) { return std::string(info.param.name); });

} // namespace
