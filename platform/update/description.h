#pragma once

#include "platform/update/version.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The update description: a small text file at the update address that names
// the newest published version. Its format (documented in docs/ARCHITECTURE.md):
//
//   Tarnell-Update: 1
//   Version: 1.2.4
//   File: https://updates.example.org/files/tarnell-1.2.4.tar.xz
//   Size: 14.2 MB
//   Date: 2026-03-01
//
//   What's new, any number of lines, up to the end.
//
// UTF-8; a header of "Name: value" lines (names without regard to case, each at
// most once, unknown names passed over), an empty line, then the release notes.
namespace tarnell::update {

// The error numbers of the update check (the Error event's code).
enum ErrorCode : qint32 {
    kBadAddress = 1,    // the update address is not an https address
    kOffline = 2,       // no network connection
    kNetworkFailure = 3, // the server cannot be reached or the transfer broke off
    kServerError = 4,   // the server answered with an error status
    kTimedOut = 5,      // no complete answer in time
    kTooLarge = 6,      // the answer is larger than any description
    kMalformed = 7,     // the answer is not an update description
    kFileRefused = 8,   // the offered file is not an https address on the update host
};

// No description is larger.
constexpr qint64 kMaxDescriptionBytes = 64 * 1024;

struct UpdateDescription {
    Version version;
    QString fileUrl;
    QString size;     // shown as it stands
    QString date;     // kept, not shown
    QString whatsNew; // line breaks as "\n"
};

// Reads a description; throws tarnell::Error kMalformed naming what is wrong.
UpdateDescription parseDescription(const QByteArray& bytes);

// The update address as a URL; throws tarnell::Error kBadAddress unless it is
// an absolute https address with a host (http too when plainHttp is allowed,
// which only tests do).
QUrl checkUpdateAddress(const QString& address, bool plainHttp = false);

// The offered file as a URL; throws tarnell::Error kFileRefused unless it is an
// absolute https address (http with plainHttp) on the update address's host.
QUrl checkFileAddress(const QString& fileUrl, const QUrl& updateAddress, bool plainHttp = false);

} // namespace tarnell::update
