#pragma once

#include "mp3tags/tagwell.h"

#include <memory>
#include <optional>

namespace fileinfo {

// What both plug-ins take from an MP3 file: the merged tag view and the first
// frame header ("none" when the file has no frame header).
struct Mp3Values {
    std::shared_ptr<const Tagwell::cID3Tags> tags;
    std::shared_ptr<const Tagwell::cMPEGHeader> header;
};

// Reads the file through a cMP3File of its own, version 2 tags not read, so
// the tag values come from the version 1 tag, its texts in the code page given
// (a name such as "windows-1251"; empty means Windows-1252). Nothing when the
// file cannot be read or carries no tag.
std::optional<Mp3Values> readMp3(const QString& path, const QString& codePage);

} // namespace fileinfo
