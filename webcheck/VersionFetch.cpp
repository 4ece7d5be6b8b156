/*
 * Performs one https GET in a private event loop on the calling thread, draining the body into the
 * caller's buffer as it arrives. A single-shot timer, the redirect check and the size check each
 * set a flag and abort the reply. After the loop those flags, in a fixed priority, decide the
 * reported step. Only a run with none of them and no transport error returns the body.
 */
#include "webcheck/VersionFetch.h"

#include "webcheck/WebAddress.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>


namespace {

// Errors that come from the HTTP status itself: the body is still the answer, an error page
// included (it simply yields no values).
bool IsStatusOnlyError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    // Qt numbers its HTTP-status errors in two contiguous ranges. A 404, for instance, gives
    // ContentNotFoundError, inside the first range, so the error page still comes back as the
    // body.
    const bool contentError = code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError;
    const bool serverError = code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError;
    return contentError || serverError;
}

class CBodyReader {
public:
    explicit CBodyReader(QByteArray& body) : m_body(body) {}

    // Takes whatever the reply has buffered; false once the body is over the size limit.
    bool Drain(QNetworkReply& reply)
    {
        // After abort() the reply is closed; returning true keeps an abort from being counted as
        // too large.
        if (!reply.isOpen())
            return true; // aborted: nothing more to take
        char chunk[kFetchChunkBytes];
        for (;;) {
            const qint64 got = reply.read(chunk, sizeof chunk);
            if (got <= 0)
                return true;
            // Checked before appending, so the body never passes the limit: with 1048000 bytes
            // held, a 1024-byte chunk makes 1049024 > 1048576 and is dropped.
            if (m_body.size() + got > kMaxVersionFileBytes)
                return false;
            m_body.append(chunk, static_cast<qsizetype>(got));
        }
    }

private:
    QByteArray& m_body;
};

} // namespace

bool FetchVersionFile(const QString& url, QByteArray& body, SCheckReport& report, int limitMs)
{
    body.clear();
    report.httpStatus = 0;
    if (!IsHttpsAddress(url)) {
        report.step = ECheckStep::AddressRefused;
        return false;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // With this policy a redirect is followed only once redirectAllowed is emitted, which the
    // handler below does only for https targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(kMaxVersionFileBytes);
    CBodyReader reader(body);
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
        if (!tooLarge && !reader.Drain(*reply)) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so the loop is entered only
    // when there is something to wait for.
    if (!reply->isFinished()) {
        limit.start(limitMs);
        loop.exec();
    }
    limit.stop();
    // The loop also ends when the thread is asked to quit; an unfinished reply is no answer.
    const bool interrupted = !reply->isFinished();
    if (interrupted)
        reply->abort();

    // Takes bytes buffered after the last readyRead; an aborted reply is closed and adds nothing.
    if (!tooLarge && !reader.Drain(*reply))
        tooLarge = true;
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // Read before the reply is deleted; a reply without an HTTP answer has no such attribute,
    // which converts to 0.
    report.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;

    // Our own aborts also show as network errors: their reasons come first.
    const bool networkError = error != QNetworkReply::NoError && !IsStatusOnlyError(error);
    if (!interrupted && !outOfTime && !tooLarge && !refusedRedirect && !networkError)
        return true;
    if (interrupted)
        report.step = ECheckStep::NotFinished;
    else if (outOfTime)
        report.step = ECheckStep::TimedOut;
    else if (tooLarge)
        report.step = ECheckStep::TooLarge;
    else if (refusedRedirect)
        report.step = ECheckStep::RedirectRefused;
    else {
        report.step = ECheckStep::NetworkError;
        report.subject = errorText;
    }
    // Every failure leaves body empty, so a caller never reads part of an answer; subject is set
    // only for a network error.
    body.clear();
    return false;
}
