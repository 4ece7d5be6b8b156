#pragma once
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// Keys and certificates made for one test run with the openssl command line: a CA, a server
// certificate it signed for 127.0.0.1 and localhost, and a self-signed one nobody trusts.
class CTestCertificates {
public:
    // Empty error text on success.
    QString Make();

    QSslCertificate m_ca;
    QSslCertificate m_server;
    QSslKey m_serverKey;
    QSslCertificate m_selfSigned;
    QSslKey m_selfSignedKey;

private:
    QString Run(const QStringList& arguments);
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};
