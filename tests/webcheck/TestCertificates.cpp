/*
 * Makes a CA, a server certificate it signs, and a self-signed certificate by running the openssl
 * command line in a temporary directory, then loads them into the members. Make writes an
 * extension file, runs four openssl steps in order through Run, and stops at the first error text.
 * The third step signs the request from the second with the key and certificate from the first, so
 * the order cannot change. An empty string means success.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace {

// Each openssl command gets up to 30 seconds before it counts as failed.
constexpr int kOpensslWaitMs = 30000;

QSslCertificate LoadCertificate(const QString& path)
{
    const QList<QSslCertificate> list = QSslCertificate::fromPath(path);
    // Only the first certificate in the file is used; an empty list gives a null certificate,
    // which Make reports.
    return list.isEmpty() ? QSslCertificate() : list.first();
}

QSslKey LoadKey(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSslKey();
    // A file that cannot be opened, or text that is not an RSA private key in PEM, yields a null
    // key.
    return QSslKey(file.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
}

} // namespace

QString CTestCertificates::Run(const QStringList& arguments)
{
    QProcess openssl;
    // Merging stderr into stdout lets the failure text carry openssl's own message.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(kOpensslWaitMs) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAll()));
    return QString();
}

QString CTestCertificates::Make()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary directory");
    QFile extensions(Path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the extension file");
    extensions.write("basicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();

    // -nodes leaves each key unencrypted, so LoadKey reads it without a passphrase; every
    // certificate lasts two days.
    const QStringList steps[] = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tarnwick Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
         "-keyout", Path("ca.key"), "-out", Path("ca.crt")},
        {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", Path("server.key"),
         "-out", Path("server.csr")},
        {"x509", "-req", "-in", Path("server.csr"), "-CA", Path("ca.crt"), "-CAkey", Path("ca.key"),
         "-set_serial", "2", "-days", "2", "-extfile", Path("server.ext"), "-out", Path("server.crt")},
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", Path("self.key"), "-out",
         Path("self.crt")},
    };
    for (const QStringList& step : steps) {
        const QString error = Run(step);
        if (!error.isEmpty())
            return error;
    }
    m_ca = LoadCertificate(Path("ca.crt"));
    m_server = LoadCertificate(Path("server.crt"));
    m_serverKey = LoadKey(Path("server.key"));
    m_selfSigned = LoadCertificate(Path("self.crt"));
    m_selfSignedKey = LoadKey(Path("self.key"));
    if (m_ca.isNull() || m_server.isNull() || m_serverKey.isNull() || m_selfSigned.isNull() || m_selfSignedKey.isNull())
        return QStringLiteral("cannot load the generated keys and certificates");
    return QString();
}
