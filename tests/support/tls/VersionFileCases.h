#pragma once
// Version files as real servers send them, written for these tests: every encoding read, with
// and without a byte-order mark, XML's own escapes and markup inside the version, files with no
// usable version, bodies that are no file at all, compressed and redirected answers. One table,
// run against the HTTPS test server through the version-check thread and through the terminal
// front end.
#include "TestCertificateSet.h"
#include "TlsTestServer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <ostream>
#include <vector>

enum class EServe {
    Body,             // the server answers with the case's body
    RedirectToHttps,  // the server sends the request on to a second https server with the body
    RedirectToHttp,   // ... to a plain http server with the body
    NothingListening, // nothing answers at the address
};

struct SVersionFileCase {
    const char* name; // letters and digits only: it names the test
    EServe serve;
    QByteArray body;
    QByteArray extraHeaders;
    const char* outcome;        // the outcome as `versions --json` names it
    float updaterVersion;       // what the check reads: -1 not read, 0 no usable number
    QString primaryUrl;         // what the check reads; empty when the file is not read
};

inline void PrintTo(const SVersionFileCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<SVersionFileCase> VersionFileCases();

// The version every readable file of the table offers, and its download address, with letters
// outside ASCII so that a wrong decoding shows.
inline constexpr float kCaseUpdaterVersion = 1.3f;
QString CaseDownloadUrl();

// The servers a case needs, listening on 127.0.0.1; Url() is where the check is to look.
class CCaseServers {
public:
    CCaseServers(const SVersionFileCase& c, const CTestCertificateSet& certificates);
    QString Url() const { return m_url; }
    // Requests that reached the server a redirect points to.
    int TargetRequests() const { return m_target ? m_target->RequestCount() : 0; }

private:
    std::unique_ptr<CTlsTestServer> m_first;
    std::unique_ptr<CTlsTestServer> m_target;
    QString m_url;
};
