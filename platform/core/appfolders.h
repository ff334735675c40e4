#pragma once

// Where the program finds its own read-only files. The same code runs from the
// build tree and from an installed tree, and tells them apart by the layout
// around the executable, never by environment variables:
//
//   build tree                       installed (any prefix, also under DESTDIR)
//   <build>/bin/tarnell              <prefix>/bin/tarnell
//   <build>/bin/ndb.dat, help/ …     <prefix>/share/tarnell/ndb.dat, help/ …
//   <build>/bin/plugins, fileinfo    <prefix>/lib/tarnell/plugins, fileinfo
//
// The program counts as installed when "<executable folder>/../share/tarnell"
// is a folder. Every folder is given without "..", with a trailing "/".

#include <QString>

namespace tarnell::appfolders {

struct Folders {
    QString executable;
    QString assets;
    QString plugins;
    bool installed = false;
};
// The folders of a program whose executable lies in that folder.
Folders foldersFor(const QString& executableFolder);

// The folder of the running executable.
QString executable();
// The read-only assets: the template catalogue, icons, help pages, texts,
// cover templates. Every asset is read through this one folder
// (QLTModule::AppPath is this folder).
QString assets();
// The private libraries and the plug-in folders ("plugins", "fileinfo").
QString plugins();
// Whether the folders above are those of an installed tree.
bool installed();

} // namespace tarnell::appfolders
