#pragma once

#include <QString>

// Tagged values inside a disk's description ("<TITLE>Brazil</TITLE>"), as the
// movie plug-in writes them and the cover maker and film lists read them.
namespace tarnell::text {

// The value of the first "<" followed by tag (case ignored; also the start of
// a longer name), beginning after the one character that follows the name and
// ending before the first "</tag>" from there; values come back as stored.
// Empty when either tag is missing. maxLength above 0 cuts the value. Tags are
// found anywhere in a text of any length.
QString GetTagValue(const QString& text, const QString& tag, qint32 maxLength = 0);

} // namespace tarnell::text
