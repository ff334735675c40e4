/*
 * Reads the ID3 tags of an open file and answers for both versions as one. ReadTags keeps a tag
 * only when its reader succeeds, so the accessors test v1_ and v2_ for null before asking them.
 * They look in version 2 first and fall back to version 1 where that text is empty, except that
 * comments come from version 1 alone.
 */
#include "mp3tags/tagwell.h"

#include "platform/core/inputfile.h"

namespace Tagwell {

bool cID3Tags::ReadTags(detail::InputFile& file, bool readV1, bool readV2, const QString& codePage)
{
    try {
        bool result = false;
        if (readV1) {
            std::shared_ptr<cID3V1Tag> tag(new cID3V1Tag);
            if (tag->ReadTag(file, codePage)) {
                v1_ = tag;
                result = true;
            }
        }
        if (readV2) {
            std::shared_ptr<cID3V2Tag> tag(new cID3V2Tag);
            if (tag->ReadTag(file, codePage)) {
                v2_ = tag;
                audioStart_ = tag->TagEnd();
                result = true;
            }
        }
        return result;
    } catch (...) {
        return false;
    }
}

QString cID3Tags::Title() const
{
    QString value = v2_ ? v2_->Title() : QString();
    return value.isEmpty() && v1_ ? v1_->Title() : value;
}

QString cID3Tags::Artist() const
{
    QString value = v2_ ? v2_->Artist() : QString();
    return value.isEmpty() && v1_ ? v1_->Artist() : value;
}

QString cID3Tags::Album() const
{
    QString value = v2_ ? v2_->Album() : QString();
    return value.isEmpty() && v1_ ? v1_->Album() : value;
}

QString cID3Tags::Year() const
{
    QString value = v2_ ? v2_->Year() : QString();
    return value.isEmpty() && v1_ ? v1_->Year() : value;
}

QString cID3Tags::Comments() const
{
    return v1_ ? v1_->Comments() : QString();
}

QString cID3Tags::Track() const
{
    QString value = v2_ ? v2_->Track() : QString();
    // A version 1 tag without a track number holds 0, so the fallback then gives "0" and not an
    // empty text.
    return value.isEmpty() && v1_ ? QString::number(v1_->Track()) : value;
}

QString cID3Tags::Genre() const
{
    QString value = v2_ ? v2_->Genre() : QString();
    return value.isEmpty() && v1_ ? cID3V1Tag::GenreString(v1_->Genre()) : value;
}

} // namespace Tagwell
