#include "TlsTestServer.h"

#include <QSslSocket>
#include <QTimer>

namespace {

constexpr int kEndlessTickMs = 2;
constexpr qint64 kEndlessChunkBytes = 64 * 1024;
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
    m_bEndless = false;
}

void CTlsTestServer::SetEndlessAnswer()
{
    m_bEndless = true;
}

bool CTlsTestServer::ListenLocally()
{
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
    auto* request = new QByteArray;
    connect(socket, &QObject::destroyed, [request] { delete request; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        const bool headerWasComplete = request->contains("\r\n\r\n");
        *request += socket->readAll();
        if (headerWasComplete || !request->contains("\r\n\r\n"))
            return;
        ++m_nRequests;
        if (m_bEndless)
            StreamForever(socket);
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

void CTlsTestServer::StreamForever(QTcpSocket* socket)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n"
                  "<XML_DIZ_INFO><Program_Info><Program_Version>1.30</Program_Version>");
    const QByteArray filler = QByteArray("<Filler>0123456789abcdef</Filler>\n").repeated(
        static_cast<qsizetype>(kEndlessChunkBytes / 34));
    auto* pump = new QTimer(socket);
    connect(pump, &QTimer::timeout, socket, [this, socket, filler] {
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > kEndlessBacklogBytes)
            return;
        socket->write(filler);
        m_nBodyBytesSent += filler.size();
    });
    pump->start(kEndlessTickMs);
}
