/*
 * Runs an asynchronous request to its end in a local event loop and turns the outcome into a body
 * or one thrown Error. The size, deadline and cancel handlers share one failure path, which
 * records the error, aborts the reply and ends the loop. The throw waits until the loop has
 * returned, so these errors do not pass through Qt's signal delivery.
 */
#include "platform/net/boundedget.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <optional>

namespace tarnell::net {

namespace {

// Deletion is left to the event loop because Qt may still have events pending for the reply.
struct LaterDelete {
    void operator()(QObject* o) const { o->deleteLater(); }
};

Error withDetail(const Error& e, const QString& detail)
{
    return Error(e.number(), e.description().arg(detail), e.source());
}

} // namespace

QByteArray boundedGet(QNetworkAccessManager& network, QNetworkRequest request, const GetRules& rules,
                      std::function<void()>& cancel, bool cancelled)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy); // never from https to http
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const std::unique_ptr<QNetworkReply, LaterDelete> reply(network.get(request));

    const qint64 max = rules.maxBytes;
    QByteArray data;
    std::optional<Error> failure;
    QEventLoop loop;
    const auto fail = [&](Error e) {
        // The first failure wins: abort() below can itself emit signals that lead back here.
        if (!failure)
            failure = std::move(e);
        reply->abort();
        loop.quit();
    };
    // Rounded up to whole KB: a limit of 1025 bytes is told as 2.
    const auto tooLarge = [&] { fail(withDetail(rules.tooLarge, QString::number((max + 1023) / 1024))); };
    const auto take = [&] {
        if (failure)
            return;
        // Asks for one byte past the limit, which is enough to prove an overrun. With max 1000 and
        // 990 bytes held it asks for 11; a size of 1001 then fails.
        data += reply->read(max + 1 - data.size());
        if (data.size() > max)
            tooLarge();
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { fail(rules.timedOut); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > max)
            tooLarge();
    });
    QObject::connect(reply.get(), &QIODevice::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    cancel = [&] { fail(rules.stopped); };
    {
        // The cancel function refers to locals of this call, so it is cleared on every way out of
        // the block.
        struct Running {
            std::function<void()>& cancel;
            ~Running() { cancel = nullptr; }
        } running{cancel};
        deadline.start(rules.timeoutMs);
        if (!reply->isFinished() && !cancelled)
            loop.exec(rules.waitFlags);
        deadline.stop();
    }
    if (cancelled && !failure)
        failure = rules.stopped;
    // Picks up bytes still buffered at the end. As this precedes the status check, an error page
    // over the limit gives tooLarge, not httpStatus.
    take();
    if (failure)
        throw *failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before reply->error(), since Qt also reports statuses such as 404 as errors.
    if (status.isValid() && status.toInt() != 200) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().left(80);
        throw withDetail(rules.httpStatus,
                         QString::number(status.toInt()) + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
    }
    if (reply->error() != QNetworkReply::NoError || !status.isValid())
        throw withDetail(rules.unreachable, reply->errorString());
    return data;
}

} // namespace tarnell::net
