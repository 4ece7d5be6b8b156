#pragma once
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;

// A web server on 127.0.0.1 for the version-check tests. It speaks TLS with the certificate it
// is given (plain HTTP without one), waits for a request's header and then sends its canned
// answer, optionally late, or a 200 header followed by body bytes that never end, fast or in a
// trickle. It lives in the test's thread, whose events must be run for it to answer.
class CTlsTestServer : public QTcpServer {
    Q_OBJECT
public:
    explicit CTlsTestServer(const QSslCertificate& certificate = QSslCertificate(), const QSslKey& key = QSslKey());

    // Every request gets `response` (status line, header and body as raw bytes) after `delayMs`.
    void SetAnswer(const QByteArray& response, int delayMs = 0);
    // Every request gets a 200 header, `bodyStart`, and then `chunk` every `intervalMs` for as
    // long as the client reads.
    void SetEndlessBody(const QByteArray& chunk, int intervalMs, const QByteArray& bodyStart = QByteArray());

    bool ListenLocally();
    QString Url(const char* path) const;
    int RequestCount() const { return m_nRequests; }
    qint64 BodyBytesSent() const { return m_nBodyBytesSent; }

    static QByteArray HttpResponse(const QByteArray& statusLine, const QByteArray& body,
                                   const QByteArray& extraHeaders = QByteArray());

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Answer(QTcpSocket* socket);
    void StartEndlessBody(QTcpSocket* socket);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_response;
    int m_nDelayMs = 0;
    QByteArray m_endlessStart;
    QByteArray m_endlessChunk; // empty: answer with m_response
    int m_nEndlessIntervalMs = 0;
    int m_nRequests = 0;
    qint64 m_nBodyBytesSent = 0;
};
