/*
 * Fetches an update description from a server and reports the outcome by signal. CheckUpdate calls
 * fetch, which checks the address and the connection, downloads within set limits, parses the
 * answer and checks the file address in it. A tarnell::Error from any of these steps becomes the
 * Error signal; otherwise NewUpdate is emitted. The abort_ callable links fetch and abort(), and
 * while it is set a second check is refused.
 */
#include "platform/update/autoupdate.h"

#include "platform/core/error.h"
#include "platform/net/boundedget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace tarnell::update {

namespace {

// A busy pointer while the user waits for a check they asked for.
class BusyPointer {
public:
    // Override cursors need a QGuiApplication, so without one nothing is set. Qt stacks them, so
    // each set needs exactly one restore; on_ remembers whether one is due.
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

// 15000 gives "15" and 1500 gives "1.5".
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
    // Emitted outside the try block, so an exception from a connected slot is not reported as a
    // failed check.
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

    // Created after the early checks, so a refused check never changes the pointer; its destructor
    // restores it also when a later step throws.
    const BusyPointer busy(interactive);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/plain");
    if (!options_.trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Adds to the default authorities rather than replacing them.
        tls.addCaCertificates(options_.trusted);
        request.setSslConfiguration(tls);
    }
    QNetworkAccessManager network;
    // The wait leaves out user input events. Only the timeout text is completed here; the size,
    // status and unreachable texts are passed on with %1 still open.
    const net::GetRules rules{
        .maxBytes = options_.maxBytes,
        .timeoutMs = options_.timeoutMs,
        .waitFlags = QEventLoop::ExcludeUserInputEvents,
        .tooLarge = tarnell::Error(kTooLarge, QStringLiteral("The answer of the update server is larger than %1 KB.")),
        .timedOut = tarnell::Error(kTimedOut, QStringLiteral("The update server did not answer within %1 seconds.")
                                                  .arg(seconds(options_.timeoutMs))),
        .stopped = tarnell::Error(kNetworkFailure, QStringLiteral("The update check was stopped.")),
        .httpStatus = tarnell::Error(kServerError, QStringLiteral("The update server answered %1.")),
        .unreachable = tarnell::Error(kNetworkFailure, QStringLiteral("The update server cannot be reached: %1.")),
    };
    const QByteArray data = net::boundedGet(network, request, rules, abort_);

    UpdateDescription d = parseDescription(data);
    // Runs before the description is returned, so an address that makes it throw is not announced
    // by NewUpdate.
    checkFileAddress(d.fileUrl, url, options_.plainHttp);
    return d;
}

} // namespace tarnell::update
