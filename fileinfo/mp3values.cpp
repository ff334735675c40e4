/*
 * Reads an MP3 file's tag and header into shared pointers that outlive the local cMP3File.
 */
#include "fileinfo/mp3values.h"

namespace fileinfo {

std::optional<Mp3Values> readMp3(const QString& path, const QString& codePage)
{
    Tagwell::cMP3File mp3;
    mp3.CodePage(codePage);
    if (!mp3.ReadFile(path) || !mp3.HasID3Tag())
        return std::nullopt;
    return Mp3Values {mp3.ID3Tags(), mp3.MPEGHeader()};
}

} // namespace fileinfo
