#pragma once

// The toolkit procedures that the program and the automation library share:
// file and folder tests, a path's extension and the byte-size text. Declared in
// the toolkit's namespace, since both call them by their toolkit names; the
// rest of the toolkit (app/toolkit/qltmodule.h) includes this header.

#include <QString>

namespace QLTModule {

// The extension after the last ".", with "." in front when withDot; empty when
// the last "." lies before the last separator; the whole path (with "." in
// front when withDot) when it holds neither "." nor a separator.
QString GetExtension(const QString& path, bool withDot);

// True when the path is a folder one could change into. Unlike its Windows
// forebear it never changes the current directory.
bool FolderExists(const QString& path);
// False for an empty path and for a folder; otherwise whether the path's
// attributes can be read.
bool FileExists(const QString& path);

// The size in Bytes, KB, MB or GB (each step when above 1024) with two decimals
// in the user's number format, e.g. "1.50 KB" for 1536.
QString FormatBytes(double bytes);

} // namespace QLTModule
