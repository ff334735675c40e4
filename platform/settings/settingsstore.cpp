#include "platform/settings/settingsstore.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <map>
#include <memory>

namespace tarnell {

SettingsStore::SettingsStore(QString filePath) : path_(std::move(filePath)) {}

QString SettingsStore::defaultPath(const QString& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + application + QStringLiteral("/settings.ini");
}

SettingsStore& SettingsStore::forApp(const QString& application)
{
    static std::map<QString, std::unique_ptr<SettingsStore>> stores;
    const QString key = application.toLower();
    auto it = stores.find(key);
    if (it == stores.end())
        it = stores.emplace(key, std::make_unique<SettingsStore>(defaultPath(application))).first;
    return *it->second;
}

// Another program (or a second look by a test) may have changed the file: read
// it again when its time stamp or size moved, unless our own writes are pending.
// A file that cannot be read gives defaults to readers but stops a write (it
// throws), which would otherwise replace the file with this one value; nothing
// counts as loaded then, so the next call tries again.
void SettingsStore::refresh(bool forWrite) const
{
    if (dirty_)
        return;
    const QFileInfo info(path_);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (loaded_ && stamp == loadedStamp_ && size == loadedSize_)
        return;
    try {
        doc_ = ini::load(path_);
    } catch (const Error&) {
        doc_ = {};
        loaded_ = false;
        if (forWrite)
            throw;
        return;
    }
    loadedStamp_ = stamp;
    loadedSize_ = size;
    loaded_ = true;
}

namespace {

// The escaped form: the marker, the text with "\\", "\n" and "\r" escapes, and a
// closing double quote. No plain value starts so (one that would is escaped).
const QString kEscapedStart = QStringLiteral("@\"");

QString escaped(const QString& text)
{
    QString out = kEscapedStart;
    out.reserve(kEscapedStart.size() + text.size() + 1);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The text between the marker and the closing quote, its escapes undone. An
// escape that is not one of the three stays as it is.
QString unescaped(QStringView stored)
{
    const qsizetype skip = kEscapedStart.size();
    QString out;
    out.reserve(stored.size());
    const qsizetype end = stored.size() - 1;
    for (qsizetype i = skip; i < end; ++i) {
        const QChar c = stored.at(i);
        if (c == QLatin1Char('\\')) {
            const QChar next = i + 1 < end ? stored.at(i + 1) : QChar();
            if (next == QLatin1Char('\\') || next == QLatin1Char('n') || next == QLatin1Char('r')) {
                out += next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                    : next == QLatin1Char('r')  ? QChar(QLatin1Char('\r'))
                                                : next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// What the profile rules would change: a blank at either end (values are
// trimmed), one pair of enclosing quotes (taken off), a line break (it would
// end the line).
bool rulesWouldChange(const QString& text)
{
    const bool quoted = text.size() >= 2 && (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\''))
        && text.back() == text.front();
    const bool blankEnd = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    return quoted || blankEnd || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool markedEscaped(const QString& stored)
{
    return stored.size() > kEscapedStart.size() && stored.startsWith(kEscapedStart) && stored.back() == QLatin1Char('"');
}

} // namespace

// Texts the profile rules would change, and those that begin like the escaped
// form, are written escaped; any other text as it is, as the store has always
// written it.
QString SettingsStore::encode(const QString& text)
{
    if (!rulesWouldChange(text) && !markedEscaped(text))
        return text;
    return escaped(text);
}

// Only the marker makes a value escaped. Anything else reads by the profile
// rules alone, so a path typed in quotes ("\\nas\new") keeps its backslashes.
QString SettingsStore::decode(const QString& stored)
{
    if (markedEscaped(stored))
        return unescaped(stored);
    if (stored.size() < 2 || (stored.front() != QLatin1Char('"') && stored.front() != QLatin1Char('\''))
        || stored.back() != stored.front())
        return stored;
    return stored.mid(1, stored.size() - 2);
}

QString SettingsStore::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    refresh();
    const std::optional<QString> stored = doc_.rawValue(section, key);
    return stored ? decode(*stored) : defaultValue;
}

bool SettingsStore::contains(const QString& section, const QString& key) const
{
    refresh();
    return doc_.value(section, key).has_value();
}

// Outside a batch an unreadable file makes the write throw. A batch must not
// throw from its writes (they run while windows close), so it drops them all
// and leaves the file as it is.
bool SettingsStore::readyToWrite()
{
    if (writeBlocked_)
        return false;
    try {
        refresh(true);
    } catch (const Error& e) {
        writeFailure_ = e;
        if (batchDepth_ == 0)
            throw;
        writeBlocked_ = true;
        return false;
    }
    if (!dirty_)
        writeFailure_.reset();
    return true;
}

void SettingsStore::setValue(const QString& section, const QString& key, const QString& value)
{
    if (!readyToWrite())
        return;
    const std::optional<QString> stored = doc_.rawValue(section, key);
    if (stored && decode(*stored) == value)
        return;
    doc_.setValue(section, key, encode(value));
    written();
}

void SettingsStore::remove(const QString& section, const QString& key)
{
    if (readyToWrite() && doc_.removeKey(section, key))
        written();
}

void SettingsStore::written()
{
    dirty_ = true;
    if (batchDepth_ == 0)
        flush();
}

void SettingsStore::flush()
{
    if (!dirty_)
        return;
    try {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        ini::save(path_, doc_);
    } catch (const Error& e) {
        writeFailure_ = e;
        throw;
    }
    dirty_ = false;
    writeFailure_.reset();
    const QFileInfo info(path_);
    loadedStamp_ = info.lastModified();
    loadedSize_ = info.size();
}

SettingsStore::Batch::Batch(SettingsStore& store) : store_(store) { ++store_.batchDepth_; }

SettingsStore::Batch::~Batch()
{
    if (--store_.batchDepth_ == 0) {
        store_.writeBlocked_ = false;
        try {
            store_.flush();
        } catch (...) {
            // A destructor must not throw; the values stay in memory, the next
            // write tries again, and writeFailure() tells why.
        }
    }
}

} // namespace tarnell
