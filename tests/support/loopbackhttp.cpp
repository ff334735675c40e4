/*
 * Answers HTTP requests on the loopback address from a table of prepared responses, and makes the
 * certificate and key that let it do so over TLS. Both constructors end in start(), which listens
 * and passes new connections to accept(); read() then gathers a request, records its path and
 * writes the response. Everything runs on signals in the owner's thread, so the caller needs a
 * running event loop to get an answer. Responses are looked up when a request is complete, so
 * serve() may be called at any time before that.
 */
#include "tests/support/loopbackhttp.h"

#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace tarnell::test {

std::optional<TlsIdentity> makeLoopbackIdentity()
{
    // The folder and both files vanish on return, so the identity has to be parsed from them here.
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // The wait also fails when the tool could not be started, so a machine without it yields
    // nullopt, as does a run longer than 60 seconds.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return std::nullopt;
    QFile k(key);
    QFile c(cert);
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
        return std::nullopt;
    TlsIdentity id{QSslCertificate(c.readAll(), QSsl::Pem), QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem)};
    // Contents that do not parse give null objects rather than an error.
    if (id.certificate.isNull() || id.key.isNull())
        return std::nullopt;
    return id;
}

LoopbackHttpServer::LoopbackHttpServer() : server_(std::make_unique<QTcpServer>()) { start(); }

LoopbackHttpServer::LoopbackHttpServer(const TlsIdentity& tls)
{
    // Configured through its own type before it moves into server_, as the TLS settings are not
    // part of QTcpServer.
    auto ssl = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(tls.certificate);
    config.setPrivateKey(tls.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl->setSslConfiguration(config);
    server_ = std::move(ssl);
    scheme_ = QStringLiteral("https");
    start();
}

void LoopbackHttpServer::start()
{
    // Port 0 lets the system choose a free port; port() and url() give it from here on.
    server_->listen(QHostAddress::LocalHost, 0);
    // A TLS connection is pending only once its handshake is done.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The pointers of sockets already deleted after their disconnect have become null and are
    // skipped.
    for (const QPointer<QTcpSocket>& s : std::as_const(sockets_)) {
        if (s)
            s->abort();
    }
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme_).arg(port()).arg(path);
}

// A second response for the same path replaces the first. The path must equal the request's target
// exactly, query included.
void LoopbackHttpServer::serve(const QString& path, Response response) { responses_.insert(path, std::move(response)); }

void LoopbackHttpServer::serve(const QString& path, const QByteArray& body)
{
    Response r;
    r.body = body;
    serve(path, std::move(r));
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Taken over from server_, which is destroyed before this object's children are.
        socket->setParent(this);
        sockets_ << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackHttpServer::read(QTcpSocket* socket)
{
    // A request may arrive in pieces, so they are kept per socket until the blank line that ends
    // the headers.
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // This ends the life of `buffer`, so the request line is copied out first.
    pending_.remove(socket);
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
    requested << path;
    // Runs before the lookup, so the callback can still call serve() for this very path.
    if (onRequest)
        onRequest(path);

    Response r;
    if (const auto it = responses_.constFind(path); it != responses_.constEnd()) {
        r = *it;
    } else {
        r.status = 404;
        r.reason = "Not Found";
        r.body = "no such file";
    }
    // The connection stays open until the client closes it or the server is destroyed.
    if (r.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
    head += "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
    if (r.contentLength)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    // Added after the fixed headers, replacing none of them.
    for (const auto& [name, value] : std::as_const(r.headers))
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head + r.body);
    // Closes once the written bytes are sent, which also ends a body that has no length given.
    socket->disconnectFromHost();
}

} // namespace tarnell::test
