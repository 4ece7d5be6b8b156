/*
 * Builds the certificate set by running the openssl command line in a temporary directory. The CA
 * config and its database files are written first. Then a CA, one server key and its requests are
 * made, and the requests are signed with chosen validity windows. Each openssl step returns an
 * empty string on success, or its command and output on failure; Make joins all failures into one
 * message and loads the results into the public members.
 */
#include "TestCertificateSet.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

namespace {

constexpr int kOpensslWaitMs = 30000;

// A CA that signs with explicit validity dates, which plain "x509 -req" cannot do.
const char kCaConfig[] = "[ca]\n"
                         "default_ca = test_ca\n"
                         "[test_ca]\n"
                         "database = index.txt\n"
                         "new_certs_dir = .\n"
                         "serial = serial.txt\n"
                         "default_md = sha256\n"
                         "policy = any_name\n"
                         "unique_subject = no\n"
                         "copy_extensions = none\n"
                         "[any_name]\n"
                         "commonName = supplied\n"
                         "[local_host]\n"
                         "basicConstraints = CA:FALSE\n"
                         "extendedKeyUsage = serverAuth\n"
                         "subjectAltName = IP:127.0.0.1,DNS:localhost\n"
                         "[other_host]\n"
                         "basicConstraints = CA:FALSE\n"
                         "extendedKeyUsage = serverAuth\n"
                         "subjectAltName = DNS:other.example\n";

// Gives 14 digits and a 'Z', the UTC form that -startdate and -enddate take. The argument must
// already be UTC, because no zone is converted.
QString OpensslTime(const QDateTime& utc)
{
    return utc.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}

QSslCertificate LoadCertificate(const QString& path)
{
    const QList<QSslCertificate> list = QSslCertificate::fromPath(path);
    // A file without a certificate gives a null certificate, which Make's final check turns into
    // an error.
    return list.isEmpty() ? QSslCertificate() : list.first();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when every byte is written, so an empty `bytes` counts as written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

QString CTestCertificateSet::Openssl(const QStringList& arguments)
{
    QProcess openssl;
    // The set's directory is the working directory, so the relative database, serial and output
    // paths in the CA config land there.
    openssl.setWorkingDirectory(m_dir.path());
    // Merged channels put openssl's error text into the returned message.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(kOpensslWaitMs) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAll()));
    return QString();
}

QString CTestCertificateSet::SignWithCa(const QString& csr, const QString& extensions, const QString& start,
                                        const QString& end, const QString& out)
{
    return Openssl({"ca", "-batch", "-notext", "-config", Path("ca.cnf"), "-cert", Path("ca.crt"), "-keyfile",
                    Path("ca.key"), "-in", Path(csr), "-extensions", extensions, "-startdate", start, "-enddate", end,
                    "-out", Path(out)});
}

QString CTestCertificateSet::Make()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary directory");
    // openssl ca needs an existing, possibly empty, index file and a serial file that holds the
    // first serial number in hex before it can sign.
    if (!WriteFile(Path("ca.cnf"), kCaConfig) || !WriteFile(Path("index.txt"), "") ||
        !WriteFile(Path("serial.txt"), "1000\n"))
        return QStringLiteral("cannot write the CA files");

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The valid window opens a day back and closes two days ahead; the expired window closed a day
    // back.
    const QString validFrom = OpensslTime(now.addDays(-1));
    const QString validUntil = OpensslTime(now.addDays(2));
    const QString expiredFrom = OpensslTime(now.addDays(-30));
    const QString expiredUntil = OpensslTime(now.addDays(-1));

    QStringList errors;
    // All operands of the chain are evaluated, so every step runs even after one fails, and each
    // failure message is appended in order. The order still matters: signing needs ca.crt and
    // ca.key, and every later request reuses server.key.
    errors << Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tarnwick Test CA",
                       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                       "-keyout", Path("ca.key"), "-out", Path("ca.crt")})
           << Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", Path("server.key"),
                       "-out", Path("local.csr")})
           << Openssl({"req", "-new", "-key", Path("server.key"), "-subj", "/CN=other.example", "-out", Path("other.csr")})
           << SignWithCa("local.csr", "local_host", validFrom, validUntil, "valid.crt")
           << SignWithCa("local.csr", "local_host", expiredFrom, expiredUntil, "expired.crt")
           << SignWithCa("other.csr", "other_host", validFrom, validUntil, "other.crt")
           << Openssl({"req", "-x509", "-key", Path("server.key"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1,DNS:localhost", "-out", Path("self.crt")});
    // Successful steps added empty strings, so only failures remain.
    errors.removeAll(QString());
    if (!errors.isEmpty())
        return errors.join(u'\n');

    m_ca = LoadCertificate(Path("ca.crt"));
    m_valid = LoadCertificate(Path("valid.crt"));
    m_expired = LoadCertificate(Path("expired.crt"));
    m_otherHost = LoadCertificate(Path("other.crt"));
    m_selfSigned = LoadCertificate(Path("self.crt"));
    QFile key(Path("server.key"));
    // An unreadable key file leaves m_serverKey null, which the check below reports.
    if (key.open(QIODevice::ReadOnly))
        m_serverKey = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (m_ca.isNull() || m_valid.isNull() || m_expired.isNull() || m_otherHost.isNull() || m_selfSigned.isNull() ||
        m_serverKey.isNull())
        return QStringLiteral("cannot load the certificates made");
    return QString();
}

QString CTestCertificateSet::MakeAndTrustCa()
{
    const QString error = Make();
    if (!error.isEmpty())
        return error;
    // Only the default configuration changes, so sockets that take their configuration from it
    // after this call trust the CA too.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(m_ca);
    QSslConfiguration::setDefaultConfiguration(config);
    return QString();
}
