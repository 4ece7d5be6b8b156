#include "webcheck/VersionFetch.h"

#include "webcheck/WebAddress.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cstring>

namespace {

// Errors that come from the HTTP status itself: the body is still the answer, an error page
// included (it simply yields no values).
bool IsStatusOnlyError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    const bool contentError = code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError;
    const bool serverError = code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError;
    return contentError || serverError;
}

class CBodyReader {
public:
    explicit CBodyReader(QString& text) : m_text(text) {}

    // Takes whatever the reply has buffered; false once the body is over the size limit.
    bool Drain(QNetworkReply& reply)
    {
        if (!reply.isOpen())
            return true; // aborted: nothing more to take
        char chunk[kFetchChunkBytes];
        for (;;) {
            const qint64 got = reply.read(chunk, sizeof chunk);
            if (got <= 0)
                return true;
            m_total += got;
            if (m_total > kMaxVersionFileBytes)
                return false;
            const size_t length = strnlen(chunk, static_cast<size_t>(got));
            m_text += QString::fromLatin1(chunk, static_cast<qsizetype>(length));
        }
    }

private:
    QString& m_text;
    qint64 m_total = 0;
};

} // namespace

bool FetchVersionFile(const QString& url, QString& text, int limitMs)
{
    text.clear();
    if (!IsHttpsAddress(url))
        return false;
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(kMaxVersionFileBytes);
    CBodyReader body(text);
    bool tooLarge = false;
    bool refusedRedirect = false;
    bool outOfTime = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        outOfTime = true;
        reply->abort();
    });

    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        if (target.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
        } else {
            refusedRedirect = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [&] {
        if (!tooLarge && !body.Drain(*reply)) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        limit.start(limitMs);
        loop.exec();
    }
    limit.stop();
    // The loop also ends when the thread is asked to quit; an unfinished reply is no answer.
    const bool interrupted = !reply->isFinished();
    if (interrupted)
        reply->abort();

    if (!tooLarge && !body.Drain(*reply))
        tooLarge = true;
    const QNetworkReply::NetworkError error = reply->error();
    delete reply;

    const bool ok = !interrupted && !outOfTime && !tooLarge && !refusedRedirect && (error == QNetworkReply::NoError || IsStatusOnlyError(error));
    if (!ok) {
        text.clear();
        return false;
    }
    text.remove(QLatin1Char('\r'));
    return true;
}
