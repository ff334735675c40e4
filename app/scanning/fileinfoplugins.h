#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tarnell::components {
class Registry;
}

// The two file-information plug-ins as a scan uses them: the default plug-in
// "KVRDEF.FileINFO" writes a file's note, the keywords plug-in
// "Lexipick.FileINFO" its keywords. Each is asked about a file when one entry
// of its supported list names the file's extension and the user's switch for
// that entry is on.
namespace tarnell::scanning {

class FileInfoPlugins {
public:
    static constexpr const char* kNotesId = "KVRDEF.FileINFO";
    static constexpr const char* kKeywordsId = "Lexipick.FileINFO";

    FileInfoPlugins();
    ~FileInfoPlugins();
    FileInfoPlugins(const FileInfoPlugins&) = delete;
    FileInfoPlugins& operator=(const FileInfoPlugins&) = delete;

    // Creates both plug-ins from the registry and reads their supported lists
    // (they do not change while a plug-in lives). Throws tarnell::Error (429
    // when one cannot be made).
    void create(components::Registry& registry);
    bool created() const { return notes_.object && keywords_.object; }
    void release();

    const QStringList& noteEntries() const { return notes_.entries; }
    const QStringList& keywordEntries() const { return keywords_.entries; }

    struct Texts {
        std::optional<QString> note;     // unset: the column is not written
        std::optional<QString> keywords; // at most 250 characters
    };
    // What the plug-ins say about a file of that extension (without its dot).
    // nativePath gives the file's path on this system; it is asked only when a
    // plug-in is. Throws tarnell::Error when a plug-in's member fails.
    Texts ask(const QString& extension, const std::function<QString()>& nativePath,
              const std::array<bool, 20>& noteSwitches, const std::array<bool, 20>& keywordSwitches);

private:
    struct Plugin {
        std::unique_ptr<QObject> object;
        QStringList entries;
        QList<QStringList> extensions; // of each entry
    };
    static Plugin make(components::Registry& registry, const QString& id);
    static std::optional<QString> askOne(Plugin& p, const QString& extension, const std::function<QString()>& path,
                                         const std::array<bool, 20>& switches, QString& pathCache);

    Plugin notes_;
    Plugin keywords_;
};

} // namespace tarnell::scanning
