#pragma once

// Components created by programmatic identifier ("KVRDEF.FileINFO", a
// description plug-in's "CLASS"). The registry lists the Qt plug-ins of its
// folders, reads the identifiers each one serves from its metadata without
// loading it, and loads a library only when an object of it is created.
// Libraries stay loaded until the program ends, so created objects never
// outlive their code.
//
// Only trusted folders and files are used (trust.h): a folder or library that
// others can write is refused, and so is everything in such a folder.

#include <QString>
#include <QStringList>

#include <QObject>

#include <memory>
#include <vector>

class QPluginLoader;

namespace tarnell::components {

// Error numbers of created components and late-bound calls, as the program's
// callers know them.
enum ErrorNumber : qint32 {
    kTypeMismatch = 13,
    kCannotCreate = 429,
    kNoSuchMember = 438,
    kWrongArguments = 450,
};

struct Library {
    QString path;
    QStringList identifiers;   // as the metadata lists them; a refused library is not read
    QString refusal;           // why it is not used; empty when it is
};

class Registry {
public:
    // The program's registry: the folders "plugins" (description and report
    // plug-ins with their descriptors) and "fileinfo" (the file-information
    // plug-ins) of the program's plug-in folder (appfolders::plugins()). Built
    // on first use.
    static Registry& program();
    static QStringList programFolders();

    // A registry over these folders, in order of precedence (the first library
    // that lists an identifier serves it). Missing folders are skipped.
    explicit Registry(const QStringList& folders);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Every library found, the refused ones included.
    const std::vector<Library>& libraries() const { return libraries_; }
    // Folders that were refused as a whole, with the reason.
    const QStringList& refusedFolders() const { return refusedFolders_; }

    // Whether a usable library serves the identifier (matched without regard to case).
    bool provides(const QString& identifier) const;

    // A new object for the identifier, owned by the caller. Throws
    // tarnell::Error 429 with a description that names the identifier and the
    // reason when no usable library serves it, its library cannot be loaded,
    // or the library does not make the object.
    std::unique_ptr<QObject> create(const QString& identifier);
    // The same from the library at that path alone (the plug-in a descriptor
    // names the class of): 429 also when the path is none of the registry's
    // libraries or its metadata does not list the identifier.
    std::unique_ptr<QObject> create(const QString& identifier, const QString& libraryPath);

private:
    void scan(const QString& folder);
    std::unique_ptr<QObject> createFrom(std::size_t library, const QString& identifier);
    [[noreturn]] void refused(const QString& identifier) const;

    std::vector<Library> libraries_;
    QStringList refusedFolders_;
    std::vector<std::unique_ptr<QPluginLoader>> loaders_;   // parallel to libraries_
};

} // namespace tarnell::components
