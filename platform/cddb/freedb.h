#pragma once

#include "platform/cddb/entry.h"
#include "platform/cddb/toc.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// The FreeDB lookup: reads an audio disc's table of contents (libcdio) and
// looks the disc up on a CDDB server over HTTP ("cddb query", then "cddb
// read", protocol level 6, UTF-8) or in a local FreeDB copy (a folder of
// "<category>/<disc id>" files). It keeps the result of its last successful
// lookup for as long as it lives.
namespace tarnell::cddb {

class FreeDB : public QObject {
    Q_OBJECT
public:
    struct Options {
        int timeoutMs = 20000;         // for each answer of the server
        qint64 maxBytes = 256 * 1024;  // an answer or a local entry
        QString clientName = QStringLiteral("Tarnell");
        QString clientVersion = QStringLiteral("1.0");
    };

    explicit FreeDB(QObject* parent = nullptr);
    ~FreeDB() override;

    // Settings, set before QueryDisc.
    bool UseLocalDB = false;
    QString LocalDBPath;
    QString ServerName;    // a host name ("gnudb.gnudb.org", "host:8880") or an http(s) address
    QString EmailAddress;  // given to the server as the user and host of its greeting
    bool QueryOption = true; // close matches are taken as well as exact ones
    Options options;

    // The table of contents of the audio disc in the drive ("E"), as text;
    // empty when it cannot be read.
    QString ReadTOC(const QString& drive) const;

    // Looks up the disc of a table of contents from ReadTOC. Non-zero: found,
    // and the getters answer with its data. 0: not found, failed (QueryFailed
    // was raised first) or cancelled. While it waits the program runs as usual
    // (window messages, timers, input), so Cancel() can stop it; each answer
    // of the server has options.timeoutMs.
    qint32 QueryDisc(const QString& toc);
    // Stops a running QueryDisc; it returns 0 without QueryFailed.
    void Cancel();
    bool IsQuerying() const { return querying_; }
    // The last QueryDisc was stopped by Cancel().
    bool WasCancelled() const { return cancelled_; }

    // The found disc (empty before a lookup succeeded).
    QString DiscArtist() const { return disc_.artist; }
    QString DiscAlbum() const { return disc_.album; }
    QString DiscYear() const { return disc_.year; }
    QString DiscGenre() const { return disc_.genre; }
    QString DiscExtendedText() const { return disc_.extended; }
    qint16 TrackCount() const;
    // Track index 1 .. TrackCount; empty or 0 outside.
    QString TrackName(qint16 index) const;
    // Its length in seconds, from the disc's table of contents.
    qint16 TrackLength(qint16 index) const;
    // "m:ss" ("4:05", "61:00").
    static QString FormatTrackTime(qint16 length);

    // The address of a request to the server (exposed for the tests).
    static std::optional<QUrl> serverAddress(const QString& serverName);

Q_SIGNALS:
    void QueryFailed(qint32 number, const QString& description);

private:
    std::optional<DiscEntry> lookUpServer(const Toc& toc, const QString& id);
    QByteArray get(const QUrl& url);
    QUrl commandUrl(const QUrl& base, const QStringList& command) const;

    QNetworkAccessManager* network_ = nullptr; // made for the first request
    DiscEntry disc_;
    Toc toc_;
    bool querying_ = false;
    bool cancelled_ = false;
    std::function<void()> cancel_;
};

} // namespace tarnell::cddb
