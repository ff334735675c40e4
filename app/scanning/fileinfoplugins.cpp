/*
 * Asks two late-bound plug-ins for a file's note and keywords. create() must run first; until
 * then, and after release(), neither plug-in has an object and ask() returns unset texts. For each
 * file, ask() matches the extension against the lists cached at creation and calls a plug-in only
 * for an entry that is switched on.
 */
#include "app/scanning/fileinfoplugins.h"

#include "app/scanning/scanrules.h"
#include "platform/components/latebinding.h"
#include "platform/components/registry.h"

namespace tarnell::scanning {

using components::call;

FileInfoPlugins::FileInfoPlugins() = default;
FileInfoPlugins::~FileInfoPlugins() = default;

FileInfoPlugins::Plugin FileInfoPlugins::make(components::Registry& registry, const QString& id)
{
    Plugin p;
    p.object = registry.create(id);
    // The count is used as the highest index, so the loop includes it: a value of 3 reads entries
    // 0 to 3, four in all.
    const int last = call(*p.object, QStringLiteral("SupportedFilesCount")).toInt();
    for (int i = 0; i <= last; ++i) {
        p.entries << call(*p.object, QStringLiteral("SupportedFile"), {i}).toString();
        p.extensions << entryExtensions(p.entries.last());
    }
    return p;
}

void FileInfoPlugins::create(components::Registry& registry)
{
    // Both are made before either member is assigned, so a throw from the second leaves the
    // previous pair in place.
    Plugin notes = make(registry, QString::fromLatin1(kNotesId));
    Plugin keywords = make(registry, QString::fromLatin1(kKeywordsId));
    notes_ = std::move(notes);
    keywords_ = std::move(keywords);
}

void FileInfoPlugins::release()
{
    notes_ = {};
    keywords_ = {};
}

std::optional<QString> FileInfoPlugins::askOne(Plugin& p, const QString& extension,
                                               const std::function<QString()>& path,
                                               const std::array<bool, 20>& switches, QString& pathCache)
{
    if (!p.object)
        return std::nullopt;
    const int index = matchingEntry(p.extensions, extension);
    if (index < 0 || !switchOn(switches, index))
        return std::nullopt;
    // The cache is shared by both plug-ins of one ask(), so the path is normally built once, by
    // the first that needs it.
    if (pathCache.isNull())
        pathCache = path();
    return call(*p.object, QStringLiteral("GetFileInfo"), {pathCache, index}).toString();
}

FileInfoPlugins::Texts FileInfoPlugins::ask(const QString& extension, const std::function<QString()>& nativePath,
                                            const std::array<bool, 20>& noteSwitches,
                                            const std::array<bool, 20>& keywordSwitches)
{
    Texts t;
    if (extension.isEmpty())
        return t;
    QString path;
    t.note = askOne(notes_, extension, nativePath, noteSwitches, path);
    t.keywords = askOne(keywords_, extension, nativePath, keywordSwitches, path);
    if (t.keywords)
        t.keywords = t.keywords->left(kMaxKeywords);
    return t;
}

} // namespace tarnell::scanning
