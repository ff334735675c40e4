/*
 * Finds the component libraries in a list of folders and creates objects from them by identifier.
 * The constructor scans the folders and reads only each library's metadata; a library is loaded
 * when createFrom first needs it. libraries_ and loaders_ run in parallel, one index standing for
 * the same library in both. Folders and libraries that untrustedReason objects to are never
 * loaded, but their reasons are kept for the error text. Both forms of create return a new object
 * or throw kCannotCreate.
 */
#include "platform/components/registry.h"

#include "platform/components/component.h"
#include "platform/components/trust.h"
#include "platform/core/appfolders.h"
#include "platform/core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

#include <exception>

namespace tarnell::components {

namespace {

[[noreturn]] void cannotCreate(const QString& identifier, const QString& why)
{
    throw Error(kCannotCreate, QStringLiteral("Cannot create the component \"%1\": %2").arg(identifier, why),
                QStringLiteral("Components"));
}

} // namespace

// The names are appended without a separator, so the folder from appfolders must end in one.
QStringList Registry::programFolders()
{
    const QString dir = appfolders::plugins();
    return {dir + QStringLiteral("plugins"), dir + QStringLiteral("fileinfo")};
}

// Scans the folders at the first call; later calls return the same registry without looking at the
// disk again.
Registry& Registry::program()
{
    static Registry registry(programFolders());
    return registry;
}

// The order of the folders is the order of precedence, since create takes the first library that
// lists an identifier.
Registry::Registry(const QStringList& folders)
{
    for (const QString& folder : folders)
        scan(folder);
}

// Destroying a QPluginLoader does not unload its library, so objects created earlier keep the code
// they run on.
Registry::~Registry() = default;

void Registry::scan(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // One reason stands for the whole folder; its files are not even listed.
    if (const QString why = untrustedReason(folder); !why.isEmpty()) {
        refusedFolders_.append(why);
        return;
    }
    // Sorted by name, so that the same library wins each time two of them list one identifier.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        Library library;
        library.path = file.absoluteFilePath();
        // Decided before the file is opened for its metadata. A refused library is still recorded,
        // without identifiers, so that refused and create can name it.
        library.refusal = untrustedReason(library.path);
        if (library.refusal.isEmpty()) {
            // The metadata is read from the file; nothing of the library runs.
            QPluginLoader probe(library.path);
            const QJsonObject meta = probe.metaData();
            if (meta.value(QLatin1String("IID")).toString() != QLatin1String(TARNELL_COMPONENT_IID))
                continue;   // not a component (another kind of plug-in, or no plug-in at all)
            const QJsonArray ids = meta.value(QLatin1String("MetaData")).toObject()
                                       .value(QLatin1String("identifiers")).toArray();
            // Entries that are no text or are empty are dropped; a component left with none is
            // still recorded and can be found by its path.
            for (const auto& id : ids) {
                if (id.isString() && !id.toString().isEmpty())
                    library.identifiers.append(id.toString());
            }
        }
        libraries_.push_back(std::move(library));
        // Keeps the indexes in step with libraries_; createFrom puts the loader in when it is
        // needed.
        loaders_.push_back(nullptr);
    }
}

// Answers from the metadata alone, so creation can still fail after true. The identifier is
// compared as given, without the trimming that create does.
bool Registry::provides(const QString& identifier) const
{
    for (const Library& library : libraries_) {
        if (library.refusal.isEmpty() && library.identifiers.contains(identifier, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Expects an index whose library is not refused and lists the identifier; both forms of create
// check that first.
std::unique_ptr<QObject> Registry::createFrom(std::size_t index, const QString& id)
{
    const Library& library = libraries_[index];
    auto& loader = loaders_[index];
    if (!loader)
        loader = std::make_unique<QPluginLoader>(library.path);
    // Loads the library if need be. The root object belongs to the plug-in loader and is shared by
    // all calls, so it must not be deleted here.
    QObject* root = loader->instance();
    if (!root)
        cannotCreate(id, QStringLiteral("%1 cannot be loaded (%2)").arg(library.path, loader->errorString()));
    // Matches by the interface name declared in component.h, so a root object that does not
    // declare it with Q_INTERFACES gives null.
    auto* factory = qobject_cast<ComponentFactory*>(root);
    if (!factory)
        cannotCreate(id, QStringLiteral("%1 is not a component library").arg(library.path));
    QObject* object = nullptr;
    try {
        // A standard exception from the plug-in becomes the same kind of Error as the other
        // failures, with its text as the reason.
        object = factory->create(id);
    } catch (const std::exception& e) {
        cannotCreate(id, QString::fromLocal8Bit(e.what()));
    }
    if (!object)
        cannotCreate(id, QStringLiteral("%1 does not make it").arg(library.path));
    return std::unique_ptr<QObject>(object);
}

// Throws in either case; the text depends on whether anything was refused during the scan.
void Registry::refused(const QString& id) const
{
    // Refused libraries are never read, so they may be the ones meant.
    QStringList refused = refusedFolders_;
    for (const Library& library : libraries_) {
        if (!library.refusal.isEmpty())
            refused.append(library.refusal);
    }
    if (!refused.isEmpty())
        cannotCreate(id, QStringLiteral("no trusted plug-in provides it (refused: %1)").arg(refused.join(QStringLiteral("; "))));
    cannotCreate(id, QStringLiteral("no plug-in in the program's folders provides it"));
}

std::unique_ptr<QObject> Registry::create(const QString& identifier)
{
    const QString id = identifier.trimmed();
    if (id.isEmpty())
        cannotCreate(identifier, QStringLiteral("no identifier was given"));

    for (std::size_t i = 0; i < libraries_.size(); ++i) {
        const Library& library = libraries_[i];
        // The first match is final: when its library cannot be loaded or makes no object, the
        // error goes to the caller and no later library is tried.
        if (library.refusal.isEmpty() && library.identifiers.contains(id, Qt::CaseInsensitive))
            return createFrom(i, id);
    }
    refused(id);
}

std::unique_ptr<QObject> Registry::create(const QString& identifier, const QString& libraryPath)
{
    const QString id = identifier.trimmed();
    if (id.isEmpty())
        cannotCreate(identifier, QStringLiteral("no identifier was given"));
    // A relative path is taken from the current working directory.
    const QString path = QFileInfo(libraryPath).absoluteFilePath();
    // Empty when the file does not exist; the comparison below then relies on the plain path
    // alone, so that two missing files do not count as the same.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (std::size_t i = 0; i < libraries_.size(); ++i) {
        const Library& library = libraries_[i];
        // The same file, however the folder was named (a link on the way).
        if (library.path != path && (canonical.isEmpty() || QFileInfo(library.path).canonicalFilePath() != canonical))
            continue;
        // Comes before the test of the identifiers, because a refused library has none and would
        // be reported as not listing it.
        if (!library.refusal.isEmpty())
            cannotCreate(id, QStringLiteral("the plug-in is refused (%1)").arg(library.refusal));
        if (!library.identifiers.contains(id, Qt::CaseInsensitive))
            cannotCreate(id, QStringLiteral("%1 does not list it").arg(path));
        return createFrom(i, id);
    }
    // Not one of the registry's libraries: missing, not a component, or in a refused folder.
    if (!refusedFolders_.isEmpty())
        cannotCreate(id, QStringLiteral("no trusted plug-in provides it (refused: %1)").arg(refusedFolders_.join(QStringLiteral("; "))));
    cannotCreate(id, QStringLiteral("%1 is not a component library of the program's folders").arg(path));
}

} // namespace tarnell::components
