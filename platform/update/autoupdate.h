#pragma once

#include "platform/update/description.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <functional>

namespace tarnell::update {

// The update component: created anew for every check, asked once, released.
// It reports the outcome through exactly one of its two signals, raised before
// CheckUpdate returns (the caller releases it right after).
class QLXAutoUpdate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Fetches and reads the update description at Address. Interactive: the
    // user asked for the check (a busy pointer shows while it runs).
    virtual void CheckUpdate(const QString& Address, bool Interactive) = 0;
    // Ends a running check at once; its Error follows.
    virtual void abort() = 0;

Q_SIGNALS:
    // The description cannot be fetched or read; the numbers are ErrorCode.
    void Error(const QString& sDescription, qint32 sErrorCode);
    // The description was read; it names the version it offers, newer or not.
    // CanAutoRun is always false: nothing downloaded is ever run.
    void NewUpdate(const QString& fileURL, const QString& FileSize, const QString& fileDate, qint32 fileMajor,
                   qint32 fileMinor, qint32 fileRevision, bool CanAutoRun, const QString& fileDescription);
};

// The component over Qt Network: one HTTPS GET of the update address, bounded
// in time and size. While it waits the program repaints and runs its timers;
// the user's input waits until the check is over (the check blocks the window,
// as it always has, but never freezes it).
class NetworkAutoUpdate : public QLXAutoUpdate {
    Q_OBJECT
public:
    struct Options {
        int timeoutMs = 10000;           // for the whole answer
        qint64 maxBytes = kMaxDescriptionBytes;
        bool plainHttp = false;          // tests only: accept http addresses (a loopback server)
        std::function<bool()> online;    // false: no network, nothing is asked; unset: always ask
        QList<QSslCertificate> trusted;  // tests only: trusted besides the system's authorities
    };

    explicit NetworkAutoUpdate(Options options, QObject* parent = nullptr);
    ~NetworkAutoUpdate() override;

    void CheckUpdate(const QString& Address, bool Interactive) override;
    void abort() override;

    // The description at the address, checked; throws tarnell::Error with an ErrorCode.
    UpdateDescription fetch(const QString& address, bool interactive);

private:
    Options options_;
    std::function<void()> abort_;
};

} // namespace tarnell::update
