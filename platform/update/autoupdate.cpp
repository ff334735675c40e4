#include "platform/update/autoupdate.h"

#include "platform/core/error.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <optional>

namespace tarnell::update {

namespace {

// A busy pointer while the user waits for a check they asked for.
class BusyPointer {
public:
    explicit BusyPointer(bool on) : on_(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (on_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    }
    ~BusyPointer()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool on_;
};

QString seconds(int ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

} // namespace

NetworkAutoUpdate::NetworkAutoUpdate(Options options, QObject* parent)
    : QLXAutoUpdate(parent), options_(std::move(options))
{
}

NetworkAutoUpdate::~NetworkAutoUpdate() = default;

void NetworkAutoUpdate::abort()
{
    if (abort_)
        abort_();
}

void NetworkAutoUpdate::CheckUpdate(const QString& Address, bool Interactive)
{
    UpdateDescription d;
    try {
        d = fetch(Address, Interactive);
    } catch (const tarnell::Error& e) {
        Q_EMIT Error(e.description(), e.number());
        return;
    }
    Q_EMIT NewUpdate(d.fileUrl, d.size, d.date, d.version.Major, d.version.Minor, d.version.Revision, false,
                     d.whatsNew);
}

UpdateDescription NetworkAutoUpdate::fetch(const QString& address, bool interactive)
{
    if (abort_)
        throw tarnell::Error(kNetworkFailure, QStringLiteral("An update check is already running."));
    const QUrl url = checkUpdateAddress(address, options_.plainHttp);
    if (options_.online && !options_.online())
        throw tarnell::Error(kOffline, QStringLiteral("No network connection is available."));

    const BusyPointer busy(interactive);
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy); // never from https to http
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "text/plain");
    if (!options_.trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(options_.trusted);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = network.get(request);

    const qint64 max = options_.maxBytes;
    QByteArray data;
    std::optional<tarnell::Error> failure;
    const auto fail = [&](tarnell::Error e) {
        if (!failure)
            failure = std::move(e);
        reply->abort();
    };
    const auto tooLarge = [&] {
        fail(tarnell::Error(kTooLarge, QStringLiteral("The answer of the update server is larger than %1 KB.")
                                           .arg(QString::number((max + 1023) / 1024))));
    };
    const auto take = [&] {
        if (failure)
            return;
        data += reply->read(max + 1 - data.size());
        if (data.size() > max)
            tooLarge();
    };
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        fail(tarnell::Error(kTimedOut, QStringLiteral("The update server did not answer within %1 seconds.")
                                           .arg(seconds(options_.timeoutMs))));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > max)
            tooLarge();
    });
    QObject::connect(reply, &QIODevice::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    abort_ = [&] { fail(tarnell::Error(kNetworkFailure, QStringLiteral("The update check was stopped."))); };
    {
        struct Running {
            std::function<void()>& abort;
            ~Running() { abort = nullptr; }
        } running{abort_};
        deadline.start(options_.timeoutMs);
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        deadline.stop();
    }
    take();

    if (failure)
        throw *failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw tarnell::Error(kServerError, QStringLiteral("The update server answered ") + QString::number(status.toInt())
                                               + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason.left(80))
                                               + QLatin1Char('.'));
    }
    if (reply->error() != QNetworkReply::NoError || !status.isValid())
        throw tarnell::Error(kNetworkFailure,
                             QStringLiteral("The update server cannot be reached: ") + reply->errorString() + QLatin1Char('.'));

    UpdateDescription d = parseDescription(data);
    checkFileAddress(d.fileUrl, url, options_.plainHttp);
    return d;
}

} // namespace tarnell::update
