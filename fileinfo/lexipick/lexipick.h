#pragma once

// The keywords plug-in "Lexipick.FileINFO": keywords from the tags and the
// frame header of MP3 files.

#include "fileinfo/fileinfoplugin.h"

namespace Lexipick {

class FileINFO final : public fileinfo::FileInfoPlugin {
    Q_OBJECT

public:
    FileINFO();

protected:
    QString fileInfo(const QString& path, qint16 index) override;
};

// The keyword text: the non-empty tag values (single-byte texts in codePage)
// joined by commas, then the header's values; the tag part alone when the file
// has no frame header, and empty without a tag.
QString KeywordText(const QString& path, const QString& codePage = {});

} // namespace Lexipick
