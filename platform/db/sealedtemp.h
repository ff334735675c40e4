#pragma once

// The engine writes what a statement sorts, materialises or journals beyond its
// cache to temporary files (when the connection keeps its temporaries on disk),
// and the codec encrypts only the database, its journal and its log: the rest
// would hold an encrypted catalogue's rows in the clear. Connections to an
// encrypted catalogue are opened through this file layer instead, which hands
// the database files to the engine's own layer unchanged and encrypts every
// temporary file with a key of its own, made at random when the file is opened,
// kept in memory only and gone with the file (AES-256 in counter mode).
namespace tarnell::db::sealedtemp {

// The name of the layer for sqlite3_open_v2, registered on first use.
const char* vfsName();

} // namespace tarnell::db::sealedtemp
