#pragma once

// The engine writes what a statement sorts, builds or journals beyond its
// cache to temporary files (when the connection keeps its temporaries on
// disk), and the codec encrypts only the database, its journal and its log: the
// rest would hold an encrypted catalogue's rows in the clear. Catalogues are
// opened through this file layer instead, which hands the database files to
// the default layer (the engine's own) unchanged and encrypts every temporary
// file, which that layer makes, with a key
// of its own, made at random when the file is opened, kept in memory only and
// gone with the file (AES-256 in counter mode). Temporary files are read, never
// mapped into memory: the engine would otherwise map a big sort's files whole,
// and they would count as the program's memory.
namespace tarnell::db::sealedtemp {

// The name of the layer for sqlite3_open_v2, registered on first use.
const char* vfsName();

} // namespace tarnell::db::sealedtemp
