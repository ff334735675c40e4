/*
 * Looks a disc up on an HTTP server or in a local folder and keeps the last disc found for the
 * getters. QueryDisc turns the text into a table and a disc id, then asks localEntry or
 * lookUpServer, which sends its commands through commandUrl and get. Failures met on the way are
 * thrown as Error and become the QueryFailed signal in QueryDisc. get waits in a nested event
 * loop, so other calls can reach the same object meanwhile: querying_ turns a second lookup away,
 * and cancelled_ and cancel_ carry Cancel() into the wait.
 */
#include "platform/cddb/freedb.h"

#include "platform/core/error.h"
#include "platform/volumes/volumes.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace tarnell::cddb {

namespace {

const QString kCgiPath = QStringLiteral("/~cddb/cddb.cgi");

// Rounds up, so that a short limit is not reported as 0 seconds: 1500 ms gives 2, 20000 ms gives
// 20.
QString seconds(int ms)
{
    return QString::number((ms + 999) / 1000);
}

// Leaves the deletion to the event loop, because a reply may still have events or signals under
// way when get returns or throws.
struct LaterDelete {
    void operator()(QObject* o) const { o->deleteLater(); }
};

} // namespace

FreeDB::FreeDB(QObject* parent) : QObject(parent) {}

FreeDB::~FreeDB()
{
    if (cancel_)
        cancel_();
}

QString FreeDB::ReadTOC(const QString& drive) const
{
    const std::optional<volumes::Drive> d = volumes::driveFor(drive);
    if (!d || !d->mediumPresent)
        return {};
    const std::optional<Toc> toc = readToc(d->device);
    return toc ? tocText(*toc) : QString();
}

std::optional<QUrl> FreeDB::serverAddress(const QString& serverName)
{
    const QString s = serverName.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    const bool address = s.contains(QLatin1String("://"));
    QUrl url(address ? s : QStringLiteral("http://") + s, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    if (!address && !url.path().isEmpty())
        return std::nullopt;
    if (url.path().isEmpty() || url.path() == QLatin1String("/"))
        url.setPath(kCgiPath);
    return url;
}

QUrl FreeDB::commandUrl(const QUrl& base, const QStringList& command) const
{
    // Every value is percent-encoded, so none can add a word, a field or a
    // parameter of its own ("+" joins words, "&" parameters).
    const auto words = [](const QStringList& list) {
        QStringList out;
        for (const QString& w : list)
            out << QString::fromLatin1(QUrl::toPercentEncoding(w));
        return out.join(QLatin1Char('+'));
    };
    const QString email = EmailAddress.trimmed();
    // "joe@home" gives joe and home, "joe" or "joe@" gives joe and localhost, and an empty setting
    // gives user and localhost, so both words of the greeting are always filled.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    const QString user = at > 0 ? email.left(at) : (email.isEmpty() ? QStringLiteral("user") : email);
    const QString host = at > 0 && at + 1 < email.size() ? email.mid(at + 1) : QStringLiteral("localhost");
    QUrl url = base;
    url.setQuery(QStringLiteral("cmd=") + words(command) + QStringLiteral("&hello=")
                     + words({user, host, options.clientName, options.clientVersion}) + QStringLiteral("&proto=6"),
                 QUrl::StrictMode);
    return url;
}

// Makes the asynchronous request look like a plain call: returns the whole body of a 200 answer
// and throws Error for everything else.
QByteArray FreeDB::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "text/plain");
    request.setHeader(QNetworkRequest::UserAgentHeader, options.clientName + QLatin1Char('/') + options.clientVersion);
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy); // never from https to http
    }
    const std::unique_ptr<QNetworkReply, LaterDelete> reply(network_->get(request));

    // A copy, so the limit stays the same for this request even if options changes while the event
    // loop runs.
    const qint64 max = options.maxBytes;
    QByteArray data;
    std::optional<Error> failure;
    QEventLoop loop;
    // The first failure is the one reported. It is stored before abort(), which makes the reply
    // finish with an error of its own.
    const auto fail = [&](Error e) {
        if (!failure)
            failure = std::move(e);
        reply->abort();
        loop.quit();
    };
    const auto tooLarge = [&] {
        fail(Error(kTooLarge, QStringLiteral("The answer of the FreeDB server is larger than %1 KB.")
                                  .arg((max + 1023) / 1024)));
    };
    const auto take = [&] {
        if (failure)
            return;
        // Asks for at most one byte beyond the limit: that byte proves the answer too large
        // without the rest being collected.
        data += reply->read(max + 1 - data.size());
        if (data.size() > max)
            tooLarge();
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        fail(Error(kTimedOut, QStringLiteral("The FreeDB server did not answer within %1 seconds.")
                                  .arg(seconds(options.timeoutMs))));
    });
    // Ends the request on the declared length alone, before the body arrives. The count in take
    // covers answers that declare no length.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > max)
            tooLarge();
    });
    QObject::connect(reply.get(), &QIODevice::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    cancel_ = [&] { fail(Error(kCancelled, QStringLiteral("The lookup was stopped."))); };
    {
        // cancel_ refers to locals of this call, so it is emptied on every way out of the block,
        // an exception included.
        struct Running {
            std::function<void()>& cancel;
            ~Running() { cancel = nullptr; }
        } running{cancel_};
        deadline.start(options.timeoutMs);
        // quit() has no effect before exec(), so a reply that is already finished must not be
        // waited for. The flag covers a Cancel() that came while cancel_ was empty.
        if (!reply->isFinished() && !cancelled_)
            loop.exec();
        deadline.stop();
    }
    if (cancelled_ && !failure)
        failure = Error(kCancelled, QStringLiteral("The lookup was stopped."));
    // Fetches what is still buffered when the reply finishes. This can exceed the limit too, so it
    // comes before the check of failure.
    take();
    if (failure)
        throw *failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before reply->error(), since Qt reports a status such as 404 as an error as well and
    // the status tells the user more.
    if (status.isValid() && status.toInt() != 200) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().left(80);
        throw Error(kServerError, QStringLiteral("The FreeDB server answered HTTP %1%2.")
                                      .arg(status.toInt())
                                      .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
    }
    if (reply->error() != QNetworkReply::NoError || !status.isValid())
        throw Error(kUnreachable, QStringLiteral("The FreeDB server cannot be reached: ") + reply->errorString()
                                      + QLatin1Char('.'));
    return data;
}

// Each of the two requests has its own time limit, so with the default of 20 seconds a lookup can
// wait about 40. Without a match the second is not sent.
std::optional<DiscEntry> FreeDB::lookUpServer(const Toc& toc, const QString& id)
{
    const std::optional<QUrl> base = serverAddress(ServerName);
    if (!base)
        throw Error(kBadServer, QStringLiteral("The FreeDB server \"%1\" is no host name or http(s) address.")
                                    .arg(ServerName.left(200)));
    const QueryAnswer answer =
        parseQuery(get(commandUrl(*base, QStringList{QStringLiteral("cddb"), QStringLiteral("query")} + queryArguments(toc))));
    const std::optional<Match> match = chooseMatch(answer, id);
    if (!match)
        return std::nullopt;
    // Reads the entry under the category and disc id of the match, not under the id passed in.
    return parseRead(get(commandUrl(*base, {QStringLiteral("cddb"), QStringLiteral("read"), match->category,
                                            match->discId})),
                     match->category, match->discId);
}

qint32 FreeDB::QueryDisc(const QString& tocText)
{
    if (querying_)
        return 0;
    querying_ = true;
    // Reset at the start rather than at the end, so that WasCancelled() still answers after
    // QueryDisc has returned.
    cancelled_ = false;
    // Clears the flag on every return and on exceptions. It is still set while QueryFailed is
    // emitted, so a directly connected slot that calls QueryDisc gets 0.
    struct Done {
        FreeDB* f;
        ~Done() { f->querying_ = false; }
    } done{this};
    const std::optional<Toc> toc = parseTocText(tocText);
    if (!toc) {
        Q_EMIT QueryFailed(kMalformed, QStringLiteral("The table of contents of the disc is not valid."));
        return 0;
    }
    const QString id = discIdText(discId(*toc));
    try {
        const std::optional<DiscEntry> found =
            UseLocalDB ? localEntry(LocalDBPath, id, options.maxBytes) : lookUpServer(*toc, id);
        if (!found)
            return 0;
        // Replaced together and only on success, so a failed lookup leaves the previous disc and
        // its tracks in place.
        disc_ = *found;
        toc_ = *toc;
        return 1;
    } catch (const Error& e) {
        // Once Cancel() was called, any other Error that ends the lookup stays silent too.
        if (e.number() != kCancelled && !cancelled_)
            Q_EMIT QueryFailed(e.number(), e.description());
        return 0;
    }
}

// Does not wait for the lookup to end: QueryDisc returns once control is back in its own event
// loop. When idle, it leaves WasCancelled() as it was.
void FreeDB::Cancel()
{
    if (!querying_)
        return;
    cancelled_ = true;
    if (cancel_)
        cancel_();
}

qint16 FreeDB::TrackCount() const
{
    return qint16(toc_.trackStarts.size());
}

// The count comes from the table of contents and the titles from the entry, so a track the entry
// has no title for gives an empty name.
QString FreeDB::TrackName(qint16 index) const
{
    return index >= 1 && index <= TrackCount() ? disc_.titles.value(index - 1) : QString();
}

qint16 FreeDB::TrackLength(qint16 index) const
{
    return index >= 1 && index <= TrackCount() ? qint16(std::min(trackSeconds(toc_, index - 1), 32767)) : qint16(0);
}

// Minutes are not carried into hours. 245 gives 245 / 60 = 4 and 245 % 60 = 5, padded to "4:05"; a
// negative length gives "0:00".
QString FreeDB::FormatTrackTime(qint16 length)
{
    const int s = std::max<int>(0, length);
    return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tarnell::cddb
