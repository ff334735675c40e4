#pragma once

// The movie description block: a film's fields as tagged lines inside a disk's
// description, the format the dialog writes and the film lists and the cover
// maker read.
//
//   <QLXMovieDescriptor>CR LF
//   <TITLE>value</TITLE>CR LF          one line per field with a value, in the
//   ...                                order of kFields; "<" and ">" of a value
//   </QLXMovieDescriptor>              are stored as U+0001 and U+0002
//
// Nothing follows the closing marker, not even a line break.

#include <QString>

#include <array>

namespace QLXMovieDescriptor {

inline constexpr int kFieldCount = 12;

struct Field {
    const char* tag;  // upper case, as written
    int typeLimit;    // most characters the user may type into its box; 0: no limit
    int readLimit;    // most characters the film list takes of it; 0: all
};

// The fields in block order; a field's index is its box's in the dialog.
inline constexpr std::array<Field, kFieldCount> kFields{{
    {"TITLE", 250, 250},
    {"LANGUAGE", 50, 250},
    {"LENGTH", 50, 250},
    {"ACTOR", 250, 250},
    {"DIRECTOR", 250, 250},
    {"YEAR", 50, 250},
    {"COLOR", 50, 250},
    {"MEDIA", 50, 250},
    {"DESCRIPTION", 0, 0},
    {"SOUNDTYPE", 250, 250},
    {"REGION", 50, 250},
    {"NOTE", 50, 250},
}};
inline constexpr int kDescriptionField = 8;

inline constexpr char kOpeningMarker[] = "<QLXMovieDescriptor>";
inline constexpr char kClosingMarker[] = "</QLXMovieDescriptor>";

// The value of a tag, as stored (still escaped): after the first "<" followed
// by the name (case ignored; also the start of a longer name) and the one
// character after the name, up to the first "</name>" from there. Empty when
// either tag is missing. maxLength above 0 cuts the value. Works on texts of
// any length.
QString GetTagValue(const QString& text, const QString& tag, int maxLength = 0);

// "<" -> U+0001, then ">" -> U+0002; and back.
QString Escape(const QString& text);
QString UnEscape(const QString& text);

// Whether a description holds a block: it contains the opening marker, case ignored.
bool HasBlock(const QString& description);

// The stored (escaped) value of every field of a description, read whole.
using StoredFields = std::array<QString, kFieldCount>;
StoredFields ReadStoredFields(const QString& description);

// The block of these stored (already escaped) values; empty values leave no line.
QString WriteBlock(const StoredFields& stored);

} // namespace QLXMovieDescriptor
