#pragma once
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;

// A web server on 127.0.0.1 for one answer: TLS with the certificate it is given (plain HTTP
// without one). Every request gets either a fixed response or a 200 header followed by body
// bytes that never end, fast or in a trickle. It lives in the test's thread, whose events must
// be run for it to answer.
class CLocalWebServer : public QTcpServer {
    Q_OBJECT
public:
    explicit CLocalWebServer(const QSslCertificate& certificate = QSslCertificate(), const QSslKey& key = QSslKey());

    void SetResponse(const QByteArray& response);
    // `chunk` is sent every `intervalMs` for as long as the client reads.
    void SetEndlessBody(const QByteArray& chunk, int intervalMs);

    bool ListenLocally() { return listen(QHostAddress::LocalHost, 0); }
    QString Url(const char* path) const;
    int RequestCount() const { return m_nRequests; }
    qint64 BodyBytesSent() const { return m_nBodyBytesSent; }

    static QByteArray Response(const QByteArray& statusLine, const QByteArray& body,
                               const QByteArray& extraHeaders = QByteArray());

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Answer(QTcpSocket* socket);
    void StartEndlessBody(QTcpSocket* socket);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_response;
    QByteArray m_endlessChunk; // empty: answer with m_response
    int m_nEndlessIntervalMs = 0;
    int m_nRequests = 0;
    qint64 m_nBodyBytesSent = 0;
};
