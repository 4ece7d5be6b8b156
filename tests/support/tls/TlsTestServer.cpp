/*
 * Serves canned HTTP answers on loopback. Each accepted connection becomes a plain or TLS socket
 * owned by the server. The socket buffers its request until the blank line that ends the header
 * and counts the request once. It then answers from m_response, at once or after m_nDelayMs, or
 * starts an endless body driven by a timer the socket owns.
 */
#include "TlsTestServer.h"

#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace {

// The endless body waits while this much is still unsent, so a client that stops reading
// does not fill the server's memory.
constexpr qint64 kEndlessBacklogBytes = 256 * 1024;

} // namespace

CTlsTestServer::CTlsTestServer(const QSslCertificate& certificate, const QSslKey& key)
    : m_certificate(certificate), m_key(key)
{
}

void CTlsTestServer::SetAnswer(const QByteArray& response, int delayMs)
{
    m_response = response;
    m_nDelayMs = delayMs;
    // Clearing the chunk switches a server that had an endless body back to fixed answers.
    m_endlessChunk.clear();
}

void CTlsTestServer::SetEndlessBody(const QByteArray& chunk, int intervalMs, const QByteArray& bodyStart)
{
    m_endlessChunk = chunk;
    m_nEndlessIntervalMs = intervalMs;
    m_endlessStart = bodyStart;
}

bool CTlsTestServer::ListenLocally()
{
    // Port 0 lets the system pick a free port, which Url reads back through serverPort.
    return listen(QHostAddress::LocalHost, 0);
}

QString CTlsTestServer::Url(const char* path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_certificate.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(serverPort())
        .arg(QString::fromLatin1(path));
}

QByteArray CTlsTestServer::HttpResponse(const QByteArray& statusLine, const QByteArray& body,
                                        const QByteArray& extraHeaders)
{
    // Each extra header line must end in "\r\n", because it sits right before the blank line. A
    // five-byte body gets "Content-Length: 5".
    return statusLine + "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void CTlsTestServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_certificate.isNull()) {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    } else {
        auto* tls = new QSslSocket(this);
        tls->setSocketDescriptor(descriptor);
        tls->setLocalCertificate(m_certificate);
        tls->setPrivateKey(m_key);
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->startServerEncryption();
        socket = tls;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The request is answered once its header is complete; the header is all a GET has.
    auto header = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, header] {
        // Bytes that arrive after a complete header are read but ignored, so each request is
        // counted and answered only once.
        const bool headerWasComplete = header->contains("\r\n\r\n");
        *header += socket->readAll();
        if (headerWasComplete || !header->contains("\r\n\r\n"))
            return;
        ++m_nRequests;
        if (!m_endlessChunk.isEmpty())
            StartEndlessBody(socket);
        else if (m_nDelayMs > 0)
            QTimer::singleShot(m_nDelayMs, Qt::PreciseTimer, socket, [this, socket] { Answer(socket); });
        else
            Answer(socket);
    });
}

void CTlsTestServer::Answer(QTcpSocket* socket)
{
    socket->write(m_response);
    socket->disconnectFromHost();
}

void CTlsTestServer::StartEndlessBody(QTcpSocket* socket)
{
    // The header has no Content-Length, so the body ends only when the connection closes.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + m_endlessStart);
    auto* pump = new QTimer(socket);
    connect(pump, &QTimer::timeout, socket, [this, socket] {
        // Writes are skipped while the connection is down or too much is queued. m_nBodyBytesSent
        // counts bytes queued, not bytes the client has received.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > kEndlessBacklogBytes)
            return;
        socket->write(m_endlessChunk);
        m_nBodyBytesSent += m_endlessChunk.size();
    });
    pump->start(m_nEndlessIntervalMs);
}
