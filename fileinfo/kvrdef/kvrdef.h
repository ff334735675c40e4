#pragma once

// The default file-information plug-in "KVRDEF.FileINFO": detail notes for
// AVI, WAVE and MP3 files and for the metadata of JPEG and TIFF pictures.

#include "fileinfo/fileinfoplugin.h"

namespace KVRDEF {

class FileINFO final : public fileinfo::FileInfoPlugin {
    Q_OBJECT

public:
    FileINFO();

protected:
    QString fileInfo(const QString& path, qint16 index) override;
};

// The MP3 text (index 2): tag values (single-byte texts in codePage) and frame
// header; empty without a tag or without a frame header.
QString Mp3Text(const QString& path, const QString& codePage = {});

} // namespace KVRDEF
