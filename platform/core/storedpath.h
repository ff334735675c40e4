#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Stored catalogue paths use "\" between folders (as catalogues made on Windows
// do); paths of this system use "/", and a name of this system may itself hold
// a "\" or bytes that are not UTF-8. This is the one place where such names
// cross over, both ways:
// - a "\" inside a name is stored as kBackslashStandIn and becomes "\" again
//   when the file is opened;
// - a byte that is not part of valid UTF-8 is stored as the character it
//   stands for in Windows-1252 (U+FFFD for the five bytes that have none),
//   followed by an invisible tag, kByteTag plus the byte. The text reads as
//   the name was meant and encodeName() gives the file system its bytes back.
//
// Paths of this system are texts in which those tags stay; encodeName() makes
// the bytes the file system knows them by (QFile::encodeName would not).
// The functions work on texts only and never touch the file system.
namespace tarnell::storedpath {

// From the private-use block, as other systems that share files between the two
// worlds map the "\" no Windows name may hold; so no real name is taken for it.
inline constexpr char16_t kBackslashStandIn = 0xF05C;

// The tags are code points of a block that is invisible wherever text is drawn
// and holds no character, so no real name carries them: byte b (0x80 to 0xFF)
// is kByteTag + b.
inline constexpr char32_t kByteTag = 0xE0000;
inline constexpr bool isByteTag(char32_t cp) { return cp >= kByteTag + 0x80 && cp <= kByteTag + 0xFF; }

// A file name as the file system gives it, in stored form: its UTF-8 text,
// each "\" replaced by the stand-in, each byte that is not UTF-8 in the form
// above. A name holding the stand-in or a tag itself has those bytes kept the
// same way, so every name comes back as it was.
QString nameFromNative(QByteArrayView name);

// A path of this system in stored form: "\" inside names becomes the stand-in,
// then "/" becomes "\" ("/a/b\c/" -> "\a\b<stand-in>c\").
QString toStored(QStringView nativePath);

// The reverse: "\" becomes "/" and the stand-in "\" again ("\a\b<stand-in>c\" ->
// "/a/b\c/"). "." and ".." are resolved without ever going above the start, so
// a stored path (which may come from a catalogue made elsewhere) cannot lead
// out of the medium it names. Bytes kept as tags stay tags (see encodeName).
QString toNative(QStringView storedPath);

// The bytes of a path of this system for the system's calls: its text as
// UTF-8, each byte kept as a tag as that byte.
QByteArray encodeName(QStringView nativePath);

// How long a text in stored form is as its reader sees it: a byte kept with
// its tag counts once, as the one character shown; everything else counts
// as a Windows path does (in UTF-16 units).
qsizetype shownLength(QStringView text);

} // namespace tarnell::storedpath
