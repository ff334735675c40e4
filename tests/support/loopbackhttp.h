#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace tarnell::test {

// A certificate for 127.0.0.1 and its key, made by the openssl tool.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};
// A new self-signed identity for 127.0.0.1; nullopt when openssl cannot make one.
std::optional<TlsIdentity> makeLoopbackIdentity();

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for tests of code that
// fetches from the network, over TLS when given an identity. It runs in the
// test's thread: it answers while the code under test waits in an event loop.
// Unknown paths answer 404.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        bool contentLength = true; // false: the end of the connection ends the body
        bool silent = false;       // read the request, then never answer
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    LoopbackHttpServer();
    explicit LoopbackHttpServer(const TlsIdentity& tls);
    ~LoopbackHttpServer() override;

    quint16 port() const { return server_->serverPort(); }
    // "http://127.0.0.1:<port><path>" ("https:" over TLS)
    QString url(const QString& path) const;
    void serve(const QString& path, Response response);
    void serve(const QString& path, const QByteArray& body);

    // The paths asked for, in order.
    QStringList requested;
    // Runs when a request has arrived, before it is answered.
    std::function<void(const QString& path)> onRequest;

private:
    void accept();
    void read(QTcpSocket* socket);

    void start();

    std::unique_ptr<QTcpServer> server_;
    QString scheme_ = QStringLiteral("http");
    QHash<QString, Response> responses_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<QPointer<QTcpSocket>> sockets_;
};

} // namespace tarnell::test
