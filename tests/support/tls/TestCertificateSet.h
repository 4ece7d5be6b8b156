#pragma once
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// Certificates for one test run, made with the openssl command line: a CA the test trusts and
// server certificates that are wrong in one way each. All share one server key, the
// self-signed one included.
class CTestCertificateSet {
public:
    // Empty on success, else what went wrong.
    QString Make();
    // Make(), then this process alone trusts the set's CA, in addition to what it trusted
    // before; nothing else about trust is changed.
    QString MakeAndTrustCa();

    QSslCertificate m_ca;
    QSslKey m_serverKey;
    QSslCertificate m_valid;      // signed by the CA for 127.0.0.1 and localhost
    QSslCertificate m_expired;    // the same, but its validity ended yesterday
    QSslCertificate m_otherHost;  // signed by the CA, but only for other.example
    QSslCertificate m_selfSigned; // for 127.0.0.1, signed by nobody the test trusts

private:
    QString Openssl(const QStringList& arguments);
    QString SignWithCa(const QString& csr, const QString& extensions, const QString& start,
                       const QString& end, const QString& out);
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};
