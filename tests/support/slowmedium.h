#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>

namespace tarnell::test {

// A slow medium for everything in this program that reads it: while it lives,
// every read of a file or folder under `root` takes `delay` longer: opening
// it, its facts (stat, fstat, statx), listing a folder, reading bytes
// (read, pread). The C library's calls are wrapped for the whole program that
// links this (a program wraps them once, so one SlowMedium at a time), so the
// folder walk, the file-information plug-ins and the libraries they read
// through are slowed alike. It counts what it slowed, by path.
class SlowMedium {
public:
    SlowMedium(const QString& root, std::chrono::microseconds delay);
    ~SlowMedium();
    SlowMedium(const SlowMedium&) = delete;
    SlowMedium& operator=(const SlowMedium&) = delete;

    struct Reads {
        int opens = 0;
        int facts = 0;
        int listings = 0; // reads of a folder's entries
        int bytes = 0;    // reads of a file's bytes
    };
    // What was slowed, by the path under root ("" for root itself, "a/b.mp3").
    QHash<QByteArray, Reads> reads() const;
};

} // namespace tarnell::test
