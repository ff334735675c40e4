/*
 * Turns a freedb lookup of an audio CD into texts and catalogue rows. resultOf copies the lookup
 * into a LookupResult, from which titleText, descriptionText and trackBlock build what is shown
 * and kept. readTrackSizes asks the drive for each track file, prompting for the right disc where
 * needed, and writeAudioDisk then replaces the disk's PATHS rows with one per track, pairing
 * tracks and sizes by position. Track numbers count from 1 in names and texts, but from 0 in the
 * lists.
 */
#include "app/scanning/audiocd.h"

#include "app/catalogue/globals.h"
#include "app/scanning/diskinfo.h"
#include "platform/core/error.h"
#include "platform/core/storedpath.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"
#include "platform/volumes/volumes.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tarnell::scanning::audiocd {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kRule = QString(63, QLatin1Char('-'));
constexpr int kTrackInfoLength = 255;

QString clientVersion()
{
    return QStringLiteral("%1.%2.%3").arg(TARNELL_VERSION_MAJOR).arg(TARNELL_VERSION_MINOR).arg(TARNELL_VERSION_PATCH);
}

// value goes in as it is, so callers pass it through markupSafe first; a bare "<" would break the
// block.
QString tag(const QString& name, const QString& value)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + value + QStringLiteral("</") + name + QLatin1Char('>');
}

// "nn) title - time", the line of the track list and of the stack.
QString trackLine(int number, const LookupResult::Track& t)
{
    return twoDigits(number) + QStringLiteral(") ") + markupSafe(t.name) + QStringLiteral(" - ") + markupSafe(t.time);
}

} // namespace

Environment& environment()
{
    // Built on the first call and shared from then on. The reference is not const, so what a
    // caller changes in it holds for all later users.
    static Environment e = [] {
        Environment env;
        // A function and not a stored flag, so the connection is checked each time someone asks.
        env.online = [] {
            qint32 flags = 0;
            QString name;
            return Globals::IsInternetConnected(flags, name);
        };
        env.options.clientVersion = clientVersion();
        return env;
    }();
    return e;
}

LookupResult resultOf(const cddb::FreeDB& lookup)
{
    LookupResult r;
    r.artist = lookup.DiscArtist();
    r.album = lookup.DiscAlbum();
    r.year = lookup.DiscYear();
    r.genre = lookup.DiscGenre();
    r.extended = lookup.DiscExtendedText();
    const qint16 count = lookup.TrackCount();
    // The lookup counts tracks from 1, the list from 0: track 1 lands in tracks[0]. Lengths become
    // text here, so later steps need no lookup object.
    for (qint16 i = 1; i <= count; ++i)
        r.tracks.append({lookup.TrackName(i), cddb::FreeDB::FormatTrackTime(lookup.TrackLength(i))});
    return r;
}

// Swaps the angle brackets for similar-looking quotation marks, so no value can open or close a
// tag. The length stays the same, and nothing here turns them back.
QString markupSafe(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('<'), QChar(0x2039));
    out.replace(QLatin1Char('>'), QChar(0x203A));
    return out;
}

QString titleText(const LookupResult& r)
{
    const QString title = r.artist + QStringLiteral(" - ") + r.album;
    if (title.size() <= kMaxTitle)
        return title;
    // One place is kept for the ellipsis: with a limit of 10, a title of 12 units keeps 9 and ends
    // in the ellipsis. A title of exactly kMaxTitle is returned whole above.
    qsizetype keep = kMaxTitle - 1;
    if (title.at(keep - 1).isHighSurrogate())
        --keep; // never half a character
    return title.left(keep) + QChar(0x2026);
}

QString categoryText(const QString& genre, const QString& forcedCategory)
{
    // A forced category beats the genre; the fixed text serves only when both are empty.
    if (!genre.isEmpty() && forcedCategory.isEmpty())
        return genre;
    if (!forcedCategory.isEmpty())
        return forcedCategory;
    return QStringLiteral("AUDIO CD");
}

QString twoDigits(int number)
{
    // Pads but never cuts: 7 gives "07", 12 gives "12" and 123 gives "123".
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString trackFileName(int number)
{
    return QStringLiteral("TRACK") + twoDigits(number) + QStringLiteral(".cda");
}

QString trackInfo(int number, const LookupResult::Track& track)
{
    // The name is used without markupSafe, because no tags surround it in this column. What
    // exceeds kTrackInfoLength is left to AutoTrim.
    return diskinfo::AutoTrim(twoDigits(number) + QLatin1Char(' ') + track.name + QStringLiteral(" - ") + track.time,
                              kTrackInfoLength);
}

QString descriptionText(const LookupResult& r)
{
    QStringList lines;
    lines << markupSafe(r.artist) + QStringLiteral(" - ") + markupSafe(r.album);
    lines << QStringLiteral("Genre: ") + markupSafe(r.genre) + QStringLiteral(", Year: ") + markupSafe(r.year);
    lines << kRule;
    for (int i = 0; i < r.tracks.size(); ++i)
        lines << trackLine(i + 1, r.tracks[i]);
    lines << kRule;
    // The readable text comes first and the tagged block last, both built from the same result, so
    // the tracks appear in each.
    return lines.join(kCrLf) + kCrLf + markupSafe(r.extended) + kCrLf + kCrLf + kCrLf + trackBlock(r);
}

// Each track is written twice: as a line in TRACK_STACK and as numbered name and time tags, such
// as TRACK01_NAME. Every value has passed markupSafe, so the only angle brackets in the block
// belong to its tags.
QString trackBlock(const LookupResult& r)
{
    QStringList stack;
    for (int i = 0; i < r.tracks.size(); ++i)
        stack << trackLine(i + 1, r.tracks[i]);
    QString out = QStringLiteral("<TARNELL_FREEDB_TRACK_INFO_DATA>") + kCrLf;
    out += tag(QStringLiteral("ARTIST"), markupSafe(r.artist)) + kCrLf;
    out += tag(QStringLiteral("ALBUM"), markupSafe(r.album)) + kCrLf;
    out += tag(QStringLiteral("YEAR"), markupSafe(r.year)) + kCrLf;
    out += tag(QStringLiteral("GENRE"), markupSafe(r.genre)) + kCrLf;
    out += tag(QStringLiteral("TRACK_STACK"), stack.join(kCrLf)) + kCrLf;
    for (int i = 0; i < r.tracks.size(); ++i) {
        const QString nn = twoDigits(i + 1);
        out += tag(QStringLiteral("TRACK") + nn + QStringLiteral("_NAME"), markupSafe(r.tracks[i].name))
            + tag(QStringLiteral("TRACK") + nn + QStringLiteral("_TIME"), markupSafe(r.tracks[i].time)) + kCrLf;
    }
    out += kCrLf + QStringLiteral("</TARNELL_FREEDB_TRACK_INFO_DATA>");
    return out;
}

QString askEmail(QWidget* owner)
{
    QString previous;
    for (;;) {
        const QString answer = dialogs::inputBox(QStringLiteral("Enter your email address, in order to use Freedb:"),
                                                 QStringLiteral("Your email address"), previous, owner);
        // An empty answer is the way out of the loop, and the caller gets an empty string.
        if (answer.isEmpty())
            return {};
        if (Globals::IsValidEmail(answer))
            return answer;
        dialogs::msgBox(QStringLiteral("Invalid email address!"), dialogs::Icon::Exclamation, dialogs::Buttons::OK,
                        QString(), owner);
        // Offers the rejected address again, so a typing error can be corrected in place.
        previous = answer;
    }
}

// Has three outcomes: a size, nullopt when the drive does not hold the disc with this serial, and
// a thrown Error when the disc is right but the track file is not there or is no file.
std::optional<double> trackFileSize(const QString& path, qint32 serial)
{
    // The drives are read afresh: the disc may have been taken out or changed
    // since the window opened.
    const QChar letter = volumes::letterOf(path);
    volumes::Provider& p = volumes::provider();
    std::optional<volumes::Drive> drive;
    for (const volumes::Drive& d : p.drives())
        if (d.letter == letter)
            drive = d;
    // The order matters: volumeInfo is asked only once the drive is known, ready and mounted.
    if (!drive || !drive->ready() || drive->mountPoint.isEmpty() || p.volumeInfo(*drive).serial != serial)
        return std::nullopt;
    // Drops the drive letter and colon, as the mount point takes their place: "D:\TRACK01.cda"
    // leaves "\TRACK01.cda" to convert.
    QString rest = storedpath::toNative(QStringView(path).mid(2));
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    const QFileInfo info(drive->mountPoint + rest);
    if (!info.exists())
        throw Error(53, QStringLiteral("File not found"));
    if (!info.isFile())
        throw Error(75, QStringLiteral("Path/File access error"));
    return double(info.size());
}

// Keeps asking for the disc until it is there or the user gives up. The result -1 means given up,
// while 0 also stands for a file error that was already shown; callers must keep the two apart.
double GetTrackFileSize(const QString& path, qint32 serial, QWidget* owner)
{
    for (;;) {
        try {
            if (const std::optional<double> size = trackFileSize(path, serial))
                return *size;
        } catch (const Error& e) {
            dialogs::msgBox(e.description() + QLatin1Char('\n') + QStringLiteral("Code ") + QString::number(e.number()),
                            dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
            return 0;
        }
        const dialogs::Answer a =
            dialogs::msgBox(QStringLiteral("Please insert Media with SERIAL No.: ") + QString::number(serial),
                            dialogs::Icon::Exclamation, dialogs::Buttons::RetryCancel, QString(), owner);
        if (a != dialogs::Answer::Retry)
            return -1;
    }
}

double TrackSizes::total() const
{
    // A cancelled run counts as 0 even if some tracks were read, so no partial sum passes for the
    // disc's size.
    if (cancelled)
        return 0;
    // Summed as double, since a few sizes near the qint32 limit would overflow a qint32 sum.
    double sum = 0;
    for (const std::optional<qint32>& s : sizes)
        if (s)
            sum += *s;
    return sum;
}

TrackSizes readTrackSizes(QChar driveLetter, int count, qint32 serial, QWidget* owner)
{
    TrackSizes out;
    for (int i = 1; i <= count; ++i) {
        // After a cancel no further prompt appears, but each remaining track still gets an empty
        // entry. Cancelling at track 2 of 3 gives one size and two empties, so positions keep
        // matching the tracks.
        if (out.cancelled) {
            out.sizes << std::nullopt;
            continue;
        }
        const double size =
            GetTrackFileSize(QString(driveLetter) + QStringLiteral(":\\") + trackFileName(i), serial, owner);
        if (size == -1) {
            out.cancelled = true;
            out.sizes << std::nullopt;
        } else {
            // Clamped before the cast, because converting a double outside the range of qint32 is
            // undefined: 3000000000 becomes 2147483647.
            out.sizes << qint32(std::clamp(std::nearbyint(size), -2147483648.0, 2147483647.0));
        }
    }
    return out;
}

// Opens no transaction itself, so it is up to the caller whether these steps take effect together.
void writeAudioDisk(db::Connection& c, qint32 serial, const QString& keywords, const LookupResult& r,
                    const TrackSizes& sizes)
{
    const diskinfo::DiskRecord disk = diskinfo::readDisk(c, serial);
    // Without a CDS row only the two updates of that table are skipped; the PATHS rows are written
    // all the same.
    if (disk.found)
        c.prepare(QStringLiteral("UPDATE CDS SET ISAUDIODISC = 1, DiskType = 'audiodisc' WHERE ID = ?"))
            .bindAll(disk.rowId)
            .run();
    // Removes all PATHS rows of the serial, so a repeated scan leaves no duplicate tracks. It has
    // to run before the root row and keywords are written.
    c.prepare(QStringLiteral("DELETE FROM PATHS WHERE SerialNO = ?")).bindAll(serial).run();
    // The root row must be there; keywords that do not fit are left out, as ever.
    Globals::DiskRootRow(serial);
    Globals::SaveDiskKeywords(keywords, serial);
    db::Statement add = c.prepare(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path, SIZE, TRACKINFO, ISFolder, ParentID, RootID, HasChilds) "
        "VALUES (?, ?, '\\', ?, ?, 0, 0, 0, 0)"));
    for (int i = 0; i < r.tracks.size(); ++i) {
        // value() gives an empty size when the list is shorter than the tracks, and such a size is
        // stored as Null, which stays distinct from a real 0.
        const std::optional<qint32> size = sizes.sizes.value(i);
        // The one prepared statement serves every track; SQLite accepts new values only after a
        // reset.
        add.reset();
        add.bind(1, serial);
        add.bind(2, trackFileName(i + 1));
        if (size)
            add.bind(3, double(*size));
        else
            add.bind(3, nullptr);
        add.bind(4, trackInfo(i + 1, r.tracks[i]));
        add.run();
    }
    // After a cancel this writes 0, although the rows of tracks read before it keep their sizes.
    if (disk.found)
        c.prepare(QStringLiteral("UPDATE CDS SET TotalSize = ? WHERE ID = ?")).bindAll(sizes.total(), disk.rowId).run();
}

} // namespace tarnell::scanning::audiocd
