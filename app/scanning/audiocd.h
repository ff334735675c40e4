#pragma once

#include "platform/cddb/freedb.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tarnell::db {
class Connection;
}

// The audio-CD side of the disk details window: the texts a FreeDB lookup
// fills in (title, category, the description with its tagged track block),
// the e-mail question, the track sizes read from the disc, and the track rows
// that replace a looked-up disc's scanned rows.
namespace tarnell::scanning::audiocd {

// What a lookup found, as the window reads it from the lookup.
struct LookupResult {
    QString artist;
    QString album;
    QString year;
    QString genre;
    QString extended; // line breaks CR LF
    struct Track {
        QString name;
        QString time; // "4:05"
    };
    QList<Track> tracks;
};
LookupResult resultOf(const cddb::FreeDB& lookup);

// A value as the description holds it: "<" and ">" become "‹" and "›", so no
// value can open or close a tag that the cover maker or a plug-in reads.
QString markupSafe(const QString& value);

// The longest title the catalogue keeps.
inline constexpr int kMaxTitle = 255;
// "Artist - Album", whole up to kMaxTitle characters; a longer one is cut
// there, its last character "…" marking the cut.
QString titleText(const LookupResult& r);
// The genre when there is one and no category is forced; else the forced
// category; else "AUDIO CD".
QString categoryText(const QString& genre, const QString& forcedCategory);
// The whole description: the track list, the extended text and the block,
// lines separated by CR LF.
QString descriptionText(const LookupResult& r);
// The tagged block "<TARNELL_FREEDB_TRACK_INFO_DATA>" ... that ends it.
QString trackBlock(const LookupResult& r);
// nn (at least two digits).
QString twoDigits(int number);
// "TRACK01.cda".
QString trackFileName(int number);
// The TRACKINFO of a track: nn, " ", title, " - ", time, cut to 255
// characters ("..." and the end).
QString trackInfo(int number, const LookupResult::Track& track);

// Asks for the e-mail address until one is accepted; empty when the user
// cancels or answers nothing.
QString askEmail(QWidget* owner);

// --- track sizes ------------------------------------------------------------------

// A track file's size on the disc with that serial ("E:\TRACK01.cda"): the
// size; nullopt when the drive holds no medium or another one (the disc is
// to be asked for); other failures throw tarnell::Error.
std::optional<double> trackFileSize(const QString& path, qint32 serial);

// The size of a track file, asking for the disc while it is missing ("Please
// insert Media with SERIAL No.: ", Retry and Cancel; only the disc with that
// serial ends the question). -1 when the user cancels; 0 after another
// failure, which is shown.
double GetTrackFileSize(const QString& path, qint32 serial, QWidget* owner);

// The sizes of tracks 1 .. count on the drive, in order; after a Cancel no
// further size is read (nullopt for that track and the ones after it).
struct TrackSizes {
    QList<std::optional<qint32>> sizes;
    bool cancelled = false;
    double total() const; // 0 after a Cancel
};
TrackSizes readTrackSizes(QChar driveLetter, int count, qint32 serial, QWidget* owner);

// --- the rows -----------------------------------------------------------------------

// Replaces every PATHS row of the serial by the disk's root row (with the
// keywords) and one row per track, marks the disk row (the first with that
// serial) as an audio disc and writes its TotalSize. Runs in the caller's
// transaction; failures throw tarnell::Error.
void writeAudioDisk(db::Connection& c, qint32 serial, const QString& keywords, const LookupResult& r,
                    const TrackSizes& sizes);

// --- what tests change ----------------------------------------------------------------

struct Environment {
    std::function<bool()> online;  // the computer is online (default: the system's network state)
    cddb::FreeDB::Options options; // the lookup's time and size limits
};
Environment& environment();

} // namespace tarnell::scanning::audiocd
