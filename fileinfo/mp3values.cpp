#include "fileinfo/mp3values.h"

namespace fileinfo {

std::optional<Mp3Values> readMp3(const QString& path)
{
    Tagwell::cMP3File mp3;
    if (!mp3.ReadFile(path) || !mp3.HasID3Tag())
        return std::nullopt;
    return Mp3Values {mp3.ID3Tags(), mp3.MPEGHeader()};
}

} // namespace fileinfo
