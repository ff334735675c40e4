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

QString SettingsStore::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    refresh();
    return doc_.value(section, key).value_or(defaultValue);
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
    } catch (const Error&) {
        if (batchDepth_ == 0)
            throw;
        writeBlocked_ = true;
        return false;
    }
    return true;
}

void SettingsStore::setValue(const QString& section, const QString& key, const QString& value)
{
    if (!readyToWrite())
        return;
    doc_.setValue(section, key, value);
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
    QDir().mkpath(QFileInfo(path_).absolutePath());
    ini::save(path_, doc_);
    dirty_ = false;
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
            // A destructor must not throw; the values stay in memory and the next
            // write tries again.
        }
    }
}

} // namespace tarnell
