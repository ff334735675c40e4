#include "mp3tags/tagwell.h"

#include "mp3tags/helperfunctions.h"
#include "platform/core/inputfile.h"

#include <algorithm>

namespace Tagwell {

cMP3File::cMP3File() = default;
cMP3File::~cMP3File() = default;

void cMP3File::Reset()
{
    tags_.reset();
    header_.reset();
    fileName_.clear();
    fileLength_ = 0;
}

bool cMP3File::ReadFile(const QString& FileName)
{
    if (!fileName_.isEmpty())
        Reset();
    fileName_ = FileName;
    if (!HelperFunctions::FileExists(FileName))
        return false;
    try {
        detail::InputFile file(FileName);
        fileLength_ = file.length();

        qint64 start = 0;
        if (readID3V1_ || readID3V2_) {
            std::shared_ptr<cID3Tags> tags(new cID3Tags);
            if (tags->ReadTags(file, readID3V1_, readID3V2_, codePage_)) {
                tags_ = tags;
                start = tags->AudioStart();
            }
        }
        if (readMPEG_) {
            // Audio lies between the tags: a version 2 tag that opens the file
            // is skipped even when its frames were not read (the search window
            // would otherwise end inside a large tag, or take tag bytes for a
            // frame header), and a version 1 trailer is not searched. Behind
            // a tag only a frame followed by the next one counts: a tag whose
            // size is too small ends inside its own bytes (a picture), which
            // hold many words that pass for a header, and the audio begins
            // where the picture ends, so the search behind a tag reaches as
            // far as a picture runs. When nothing is found behind a tag that
            // ends before the trailer (its size is wrong), the bytes before
            // its stated end are searched from the first by the same rule. A
            // tag that claims everything up to the trailer, or more, leaves no
            // audio.
            if (start <= 0)
                start = cID3V2Tag::AudioStartAfterLeadingTag(file);
            const qint64 audioEnd = fileLength_ + 1 - (tags_ && tags_->HasID3V1() ? 128 : 0);
            const bool behindTag = start > 1;
            const qint64 reach = behindTag ? cMPEGHeader::kSearchBehindTag : cMPEGHeader::kSearchPositions;
            std::shared_ptr<cMPEGHeader> header(new cMPEGHeader);
            if (header->ReadHeader(file, start, start + reach, audioEnd, behindTag)) {
                header_ = header;
            } else if (behindTag && start < audioEnd) {
                header.reset(new cMPEGHeader);
                if (header->ReadHeader(file, 1, std::min(start - 1, 1 + reach), audioEnd, true))
                    header_ = header;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Tagwell
