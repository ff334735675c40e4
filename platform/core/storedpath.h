#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Stored catalogue paths use "\" between folders (as catalogues made on Windows
// do); paths of this system use "/", and a name of this system may itself hold
// a "\". This is the one place where such names cross over: a "\" inside a name
// is stored as kBackslashStandIn and becomes "\" again when the file is opened.
//
// The functions work on texts only and never touch the file system.
namespace tarnell::storedpath {

// From the private-use block, as other systems that share files between the two
// worlds map the "\" no Windows name may hold; so no real name is taken for it.
inline constexpr char16_t kBackslashStandIn = 0xF05C;

// A file name as the file system gives it, in stored form: its bytes as UTF-8
// (Windows-1252 when they are not UTF-8, like every other text the program
// reads), each "\" replaced by the stand-in.
QString nameFromNative(QByteArrayView name);

// A path of this system in stored form: "\" inside names becomes the stand-in,
// then "/" becomes "\" ("/a/b\c/" -> "\a\b<stand-in>c\").
QString toStored(QStringView nativePath);

// The reverse: "\" becomes "/" and the stand-in "\" again ("\a\b<stand-in>c\" ->
// "/a/b\c/"). "." and ".." are resolved without ever going above the start, so
// a stored path (which may come from a catalogue made elsewhere) cannot lead
// out of the medium it names. A name that was not UTF-8 on the medium comes
// back as the UTF-8 form of the text it was read as.
QString toNative(QStringView storedPath);

} // namespace tarnell::storedpath
