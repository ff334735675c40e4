#pragma once

#include "platform/core/error.h"
#include "platform/settings/inifile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarnell {

// The per-user settings store: text values by section and key, names matched
// without regard to case, kept in "<XDG config home>/<application>/settings.ini".
// Every write reaches the file at once (atomically), unless a Batch is open,
// which writes once when it ends; a value equal to the stored one is not
// written again. Writes throw tarnell::Error when the file cannot be read or
// written (within a batch they are dropped instead, and the file is left
// alone); reads then give the defaults. A value that could not be written stays
// in memory, and the next write that reaches the file takes it along.
//
// Every text comes back exactly as it was stored: one that the profile rules
// would change (blanks at either end, enclosing quotes, line breaks) is kept in
// the escaped form, @"..." with "\\", "\n" and "\r" escapes, which the reader
// undoes. Everything else, also a value in quotes typed by hand, reads by the
// profile rules.
class SettingsStore {
public:
    explicit SettingsStore(QString filePath);

    // The store of the application (by default the program's own, "Tarnell").
    static SettingsStore& forApp(const QString& application = QStringLiteral("Tarnell"));
    static QString defaultPath(const QString& application);

    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);

    const QString& filePath() const { return path_; }

    // Why the last write did not reach the file, as long as that matters: it
    // is cleared when a later write reaches the file or nothing is left to write.
    const std::optional<Error>& writeFailure() const { return writeFailure_; }

    // The stored form of a text, and the text of a stored form.
    static QString encode(const QString& text);
    static QString decode(const QString& stored);

    // Groups many writes into one file write (SaveSetup writes a hundred keys).
    class Batch {
    public:
        explicit Batch(SettingsStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SettingsStore& store_;
    };

private:
    void refresh(bool forWrite = false) const;
    bool readyToWrite();
    void written();
    void flush();

    QString path_;
    mutable ini::IniDocument doc_;
    mutable QDateTime loadedStamp_;
    mutable qint64 loadedSize_ = -1;
    mutable bool loaded_ = false;
    int batchDepth_ = 0;
    bool dirty_ = false;
    bool writeBlocked_ = false;
    std::optional<Error> writeFailure_;
};

} // namespace tarnell
