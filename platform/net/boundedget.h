#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QEventLoop>

#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace tarnell::net {

// What one caller of boundedGet sets: its limits, which events its wait lets
// through, and its own error for each way the GET can fail.
struct GetRules {
    qint64 maxBytes;
    int timeoutMs;                              // for the whole answer
    QEventLoop::ProcessEventsFlags waitFlags;
    Error tooLarge;                             // "%1": the limit in KB
    Error timedOut;
    Error stopped;
    Error httpStatus;                           // "%1": the status and its reason ("404 Not Found")
    Error unreachable;                          // "%1": what Qt says went wrong
};

// One GET of `request` (its headers and TLS settings are the caller's) through
// `network`: never redirected from https to http, at most five redirects, never
// from a cache, at most rules.maxBytes read, waiting in a local event loop for
// at most rules.timeoutMs. Returns the body of a 200 answer, else throws the
// matching error of `rules`. `cancel` stops the wait (rules.stopped) and is set
// only while it waits; with `cancelled` it throws rules.stopped without waiting.
QByteArray boundedGet(QNetworkAccessManager& network, QNetworkRequest request, const GetRules& rules,
                      std::function<void()>& cancel, bool cancelled = false);

} // namespace tarnell::net
