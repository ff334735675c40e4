/*
 * Keeps the records of a search compactly in memory and sorts their positions without moving the
 * records. append() takes a record apart: its own texts go into large character blocks, its folder
 * and disk texts into tables shared by the records that name the same ones, and its size and
 * dates, when it carries values, into a fixed-size row as numbers. text() and record() put it
 * together again from these places. sort() first turns the wanted field into something quick to
 * compare (ranks, numbers or text views), then runs a stable merge sort over a copy of the given
 * order. Positions count from 0 in the order of appending, and the list given to sort() must hold
 * such positions.
 */
#include "app/search/resultstore.h"

#include "app/shared/displaytext.h"
#include "platform/core/displayorder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

using Field = SearchResultRecord::Field;

// The texts a record keeps of its own, in this order.
constexpr std::array<int, 7> kOwnFields = {SearchResultRecord::FileName, SearchResultRecord::Version,
                                           SearchResultRecord::Ext,      SearchResultRecord::TrackInfo,
                                           SearchResultRecord::Size,     SearchResultRecord::Created,
                                           SearchResultRecord::Modified};
// The texts of a record's disk, in this order.
constexpr std::array<int, 5> kDiskFields = {SearchResultRecord::DiskId, SearchResultRecord::DiskTitle,
                                            SearchResultRecord::DiskSerial, SearchResultRecord::Category,
                                            SearchResultRecord::DiskType};

// The slot is the position in kOwnFields, which is also the order in which appendOwn() writes the
// texts and own() steps over them; -1 for a field kept elsewhere.
int ownSlot(int field)
{
    const auto it = std::find(kOwnFields.begin(), kOwnFields.end(), field);
    return it == kOwnFields.end() ? -1 : int(it - kOwnFields.begin());
}

// The slot is the position in kDiskFields and in each entry of Data::disks. sort() and text() take
// an answer of 0 or more to mean that the field belongs to the disk.
int diskSlot(int field)
{
    const auto it = std::find(kDiskFields.begin(), kDiskFields.end(), field);
    return it == kDiskFields.end() ? -1 : int(it - kDiskFields.begin());
}

// 0 cannot stand for "no date", as it is itself a Julian day; the lowest qint32 does instead.
constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();

// The fixed-size part of a record. disk and folder are indexes into Data::disks and Data::folders;
// a time of -1 means none, since 0 is midnight.
struct Row {
    quint64 own = 0; // block << 32 | offset of its own texts
    quint32 disk = 0;
    quint32 folder = 0;
    double bytes = 0;
    qint32 createdDay = kNoDay, createdMs = -1;
    qint32 modifiedDay = kNoDay, modifiedMs = -1;
    bool hasValues = false;
};

// Rows come in chunks of 65,536, so a growing list never copies the rows it has. Record 70,000
// lies in chunk 1 (70,000 >> 16) at place 4,464 (70,000 - 65,536).
constexpr int kRowChunkBits = 16;
constexpr qsizetype kRowChunk = qsizetype(1) << kRowChunkBits;
constexpr qsizetype kBlockUnits = qsizetype(1) << 20;

void packDate(const DateValue& v, qint32& day, qint32& ms)
{
    day = v.date.isValid() ? qint32(v.date.toJulianDay()) : kNoDay;
    ms = v.time.isValid() ? v.time.msecsSinceStartOfDay() : -1;
}

// Undoes packDate(): a date without a time comes back with an invalid QTime, not with midnight, so
// the two stay distinct when shown.
DateValue unpackDate(qint32 day, qint32 ms)
{
    if (day == kNoDay)
        return {};
    return {QDate::fromJulianDay(day), ms >= 0 ? QTime::fromMSecsSinceStartOfDay(ms) : QTime()};
}

// What a cell sorts as: nothing, a value, or a text.
enum Kind : quint8 { Empty, Value, Text };

} // namespace

// The storage behind a store. Rows and text blocks sit behind pointers of their own, so adding
// more leaves them where they are and views into a block stay good until the Data is destroyed.
// Each value in folderIndex and diskIndex is the position of that entry in folders or disks, so a
// table and its index must grow together.
struct ResultStore::Data {
    std::vector<std::unique_ptr<Row[]>> rows;
    qsizetype count = 0;
    std::vector<std::unique_ptr<char16_t[]>> blocks;
    qsizetype used = kBlockUnits; // of the last block: a new one is made first
    std::vector<QString> folders;
    QHash<QString, quint32> folderIndex;
    std::vector<std::array<QString, 5>> disks;
    QHash<QString, quint32> diskIndex;

    Row& row(qsizetype i) { return rows[size_t(i >> kRowChunkBits)][size_t(i & (kRowChunk - 1))]; }
    const Row& row(qsizetype i) const { return rows[size_t(i >> kRowChunkBits)][size_t(i & (kRowChunk - 1))]; }

    // The record's own text in the slot, where it lies.
    QStringView own(const Row& r, int slot) const
    {
        // The upper 32 bits of own pick the block, the lower 32 the offset. The texts can only be
        // reached by walking over the ones before, and nothing marks the end of a record, so slot
        // has to be 0 to 6.
        const char16_t* p = blocks[size_t(r.own >> 32)].get() + (r.own & 0xffffffffu);
        for (int k = 0;; ++k) {
            qsizetype length = *p++;
            // A set top bit says that the length takes two units: 40,000 (0x9C40) is stored as
            // 0x8000, 0x9C40 and read back as (0 << 16) | 0x9C40.
            if (length & 0x8000)
                length = ((length & 0x7fff) << 16) | *p++;
            if (k == slot)
                return QStringView(p, length);
            p += length;
        }
    }

    // Writes the seven texts one after another, each behind its length, and returns the place in
    // the form Row::own keeps. An empty text still takes its length unit, so the slots after it
    // keep their numbers.
    quint64 appendOwn(const std::array<const QString*, 7>& texts)
    {
        qsizetype units = 0;
        for (const QString* t : texts)
            units += t->size() + (t->size() < 0x8000 ? 1 : 2);
        // A record is never split over two blocks, because own() walks with one pointer. One that
        // needs more than kBlockUnits gets a block of its exact size; used then exceeds the limit,
        // so the next record starts another block.
        if (used + units > kBlockUnits || blocks.empty()) {
            blocks.push_back(std::make_unique<char16_t[]>(size_t(std::max(units, kBlockUnits))));
            used = 0;
        }
        char16_t* p = blocks.back().get() + used;
        const quint64 at = (quint64(blocks.size() - 1) << 32) | quint64(used);
        for (const QString* t : texts) {
            const qsizetype n = t->size();
            if (n < 0x8000) {
                *p++ = char16_t(n);
            } else {
                *p++ = char16_t(0x8000 | (n >> 16));
                *p++ = char16_t(n & 0xffff);
            }
            std::copy_n(reinterpret_cast<const char16_t*>(t->utf16()), n, p);
            p += n;
        }
        used += units;
        return at;
    }

    quint32 folderOf(const QString& path)
    {
        const auto it = folderIndex.constFind(path);
        if (it != folderIndex.cend())
            return it.value();
        folders.push_back(path);
        return folderIndex.insert(path, quint32(folders.size() - 1)).value();
    }

    quint32 diskOf(const SearchResultRecord& r)
    {
        // Each text with its length, so no two sets of texts share a key.
        QString key;
        // For example "ab", "c" gives 2:ab1:c while "a", "bc" gives 1:a2:bc, though the plain
        // texts joined would be the same.
        for (int field : kDiskFields)
            key += QString::number(r[field].size()) + QLatin1Char(':') + r[field];
        const auto it = diskIndex.constFind(key);
        if (it != diskIndex.cend())
            return it.value();
        std::array<QString, 5> texts;
        for (size_t k = 0; k < kDiskFields.size(); ++k)
            texts[k] = r[kDiskFields[k]];
        disks.push_back(std::move(texts));
        return diskIndex.insert(key, quint32(disks.size() - 1)).value();
    }
};

ResultStore::ResultStore() : d_(std::make_unique<Data>()) {}
ResultStore::~ResultStore() = default;
ResultStore::ResultStore(ResultStore&&) noexcept = default;
ResultStore& ResultStore::operator=(ResultStore&&) noexcept = default;

// A store that was moved from has no Data and counts as empty here; clear() gives it a new one,
// which append() needs.
qsizetype ResultStore::size() const { return d_ ? d_->count : 0; }

void ResultStore::clear() { d_ = std::make_unique<Data>(); }

void ResultStore::append(const SearchResultRecord& record)
{
    Data& d = *d_;
    // True when the chunks are full, and also for the first record, where both sides are 0.
    if (d.count == qsizetype(d.rows.size()) * kRowChunk)
        d.rows.push_back(std::make_unique<Row[]>(size_t(kRowChunk)));
    Row& r = d.row(d.count);
    r = Row();
    // Texts the values give again are not kept.
    static const QString none;
    // Pointers avoid copying the texts; they refer to the record and to the static empty string,
    // both of which outlive the call to appendOwn().
    std::array<const QString*, 7> own{};
    for (size_t k = 0; k < kOwnFields.size(); ++k)
        own[k] = &record[kOwnFields[k]];
    if (record.values) {
        const SearchResultRecord::Values& v = *record.values;
        r.hasValues = true;
        r.bytes = v.bytes;
        packDate(v.created, r.createdDay, r.createdMs);
        packDate(v.modified, r.modifiedDay, r.modifiedMs);
        own[size_t(ownSlot(SearchResultRecord::Size))] = &none;
        // A date that is not valid keeps its text, which may be a stored text that is no date and
        // could not be made again from the row.
        if (v.created.isValid())
            own[size_t(ownSlot(SearchResultRecord::Created))] = &none;
        if (v.modified.isValid())
            own[size_t(ownSlot(SearchResultRecord::Modified))] = &none;
    }
    r.own = d.appendOwn(own);
    r.folder = d.folderOf(record[SearchResultRecord::Path]);
    r.disk = d.diskOf(record);
    // Raised last, so the record counts only once its row, texts, folder and disk are all in
    // place.
    ++d.count;
}

// For a record with values the size and valid dates are written anew at each call, so they can
// differ from the texts given to append(). An invalid date falls through to the stored text.
QString ResultStore::text(qsizetype i, int field) const
{
    const Row& r = d_->row(i);
    if (field == SearchResultRecord::Path)
        return d_->folders[r.folder];
    if (const int slot = diskSlot(field); slot >= 0)
        return d_->disks[r.disk][size_t(slot)];
    if (r.hasValues) {
        if (field == SearchResultRecord::Size)
            return ResultText::sizeText(r.bytes);
        const DateValue created = unpackDate(r.createdDay, r.createdMs);
        if (field == SearchResultRecord::Created && created.isValid())
            return DisplayText::generalDate(created);
        const DateValue modified = unpackDate(r.modifiedDay, r.modifiedMs);
        if (field == SearchResultRecord::Modified && modified.isValid())
            return DisplayText::generalDate(modified);
    }
    return d_->own(r, ownSlot(field)).toString();
}

// The reference points into the disk table: a later append() may move that table and clear()
// destroys it, so it must not be held across either.
const QString& ResultStore::diskType(qsizetype i) const
{
    return d_->disks[d_->row(i).disk][size_t(diskSlot(SearchResultRecord::DiskType))];
}

SearchResultRecord ResultStore::record(qsizetype i) const
{
    SearchResultRecord out;
    for (int field = 0; field < SearchResultRecord::FieldCount; ++field)
        out[field] = text(i, field);
    const Row& r = d_->row(i);
    if (r.hasValues)
        out.values = SearchResultRecord::Values{r.bytes, unpackDate(r.createdDay, r.createdMs),
                                                unpackDate(r.modifiedDay, r.modifiedMs)};
    return out;
}

QList<SearchResultRecord> ResultStore::toList() const
{
    QList<SearchResultRecord> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(record(i));
    return out;
}

// --- sorting -------------------------------------------------------------------------------

namespace {

// Thrown by Turns::now() to leave a sort from any depth; ResultStore::sort() catches it and
// answers false.
struct Abandoned {};

// Asks turn() about every 8,192 comparisons (or when asked to); a false
// answer abandons the sort.
class Turns {
public:
    explicit Turns(const std::function<bool()>& turn) : turn_(turn) {}
    void step()
    {
        // The mask is true at every 8,192nd step. The count runs on through all sorts that share
        // this object, so many short sorts still get their turn.
        if ((++steps_ & 8191) == 0)
            now();
    }
    // With an empty function nothing is asked and the sort runs through. Loops that compare
    // nothing call this directly, as step() would not be reached there.
    void now()
    {
        if (turn_ && !turn_())
            throw Abandoned();
    }

private:
    const std::function<bool()>& turn_;
    quint32 steps_ = 0;
};

// A stable merge sort that takes the runs already in order as they are (a
// sorted list costs a comparison a record), lengthening short ones by
// insertion first. cmp(a, b) is below, at or above 0.
template <typename Cmp>
void naturalMergeSort(std::vector<quint32>& v, Cmp cmp, Turns& turns)
{
    const size_t n = v.size();
    if (n < 2)
        return;
    const auto compare = [&](quint32 a, quint32 b) {
        turns.step();
        return cmp(a, b);
    };
    constexpr size_t kMinRun = 32;
    std::vector<size_t> runs;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        // Only a strict fall may be reversed: with two equal records in the run, turning it round
        // would swap them and the sort would no longer be stable.
        if (j < n && compare(v[j], v[j - 1]) < 0) {
            // Strictly falling: turned round, no two equal records swap.
            while (j + 1 < n && compare(v[j + 1], v[j]) < 0)
                ++j;
            ++j;
            std::reverse(v.begin() + qsizetype(i), v.begin() + qsizetype(j));
        } else {
            while (j < n && compare(v[j - 1], v[j]) <= 0)
                ++j;
        }
        // A run shorter than 32 is extended to 32 records, or to the end of the list; a longer one
        // is left as it is.
        const size_t end = std::min(n, std::max(j, i + kMinRun));
        for (size_t k = j; k < end; ++k) {
            const quint32 x = v[k];
            size_t lo = i, hi = k;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                // Equal goes to the right, so x lands behind the records equal to it that came
                // before it.
                if (compare(x, v[mid]) < 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            std::move_backward(v.begin() + qsizetype(lo), v.begin() + qsizetype(k), v.begin() + qsizetype(k) + 1);
            v[lo] = x;
        }
        runs.push_back(i);
        i = end;
    }
    // runs holds the start of each run and n as the closing bound, so run r is runs[r] to runs[r +
    // 1]. With 100 records and runs of 32 it goes {0, 32, 64, 96, 100}, {0, 64, 100}, {0, 100},
    // and two entries mean one sorted run.
    runs.push_back(n);
    std::vector<quint32> out(n);
    while (runs.size() > 2) {
        std::vector<size_t> merged;
        size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            const size_t a = runs[r], m = runs[r + 1], e = runs[r + 2];
            merged.push_back(a);
            // The last of the left run is not above the first of the right one, so the pair is in
            // order already and one comparison replaces the merge.
            if (compare(v[m - 1], v[m]) <= 0) {
                std::copy(v.begin() + qsizetype(a), v.begin() + qsizetype(e), out.begin() + qsizetype(a));
                continue;
            }
            size_t x = a, y = m, o = a;
            // The right record goes first only when it is strictly below; on a tie the left one,
            // which came earlier, is taken.
            while (x < m && y < e)
                out[o++] = compare(v[y], v[x]) < 0 ? v[y++] : v[x++];
            std::copy(v.begin() + qsizetype(x), v.begin() + qsizetype(m), out.begin() + qsizetype(o));
            std::copy(v.begin() + qsizetype(y), v.begin() + qsizetype(e), out.begin() + qsizetype(o + (m - x)));
        }
        // An odd run at the end has no partner. It must still be copied, because out becomes v
        // after this pass.
        if (r + 1 < runs.size()) {
            merged.push_back(runs[r]);
            std::copy(v.begin() + qsizetype(runs[r]), v.begin() + qsizetype(runs[r + 1]),
                      out.begin() + qsizetype(runs[r]));
        }
        merged.push_back(n);
        v.swap(out);
        runs.swap(merged);
    }
}

// A difference cast to int would lose fractions (0.5 becomes 0) and could overflow with large
// sizes, so only the sign is returned.
int sign(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Two texts in the locale's order, an empty one first.
int compareTexts(QStringView a, QStringView b)
{
    // An empty text against "x" gives 0 - 1 = -1, and two empty ones give 0.
    if (a.isEmpty() || b.isEmpty())
        return int(!a.isEmpty()) - int(!b.isEmpty());
    return tarnell::text::compareForDisplay(a, b);
}

// How a shown text of a value column sorts when no value stands beside it.
tarnell::text::ListSortKey keyOfText(const QString& text, int field)
{
    using tarnell::text::ListSortKey;
    switch (field) {
    case SearchResultRecord::Size:
        if (const std::optional<double> bytes = ResultText::bytesOf(text))
            return ListSortKey::value(*bytes);
        break;
    case SearchResultRecord::Created:
    case SearchResultRecord::Modified:
        if (const std::optional<QDateTime> when = DisplayText::readDate(text))
            return ListSortKey::date(when->date(), when->time());
        break;
    case SearchResultRecord::DiskId:
    case SearchResultRecord::DiskSerial: {
        bool ok = false;
        const double n = text.trimmed().toDouble(&ok);
        if (ok && std::isfinite(n))
            return ListSortKey::value(n);
        break;
    }
    default:
        break;
    }
    return ListSortKey::text(text);
}

// Ranks of texts shared by many records (equal keys share a rank).
std::vector<int> ranksOf(const std::vector<QString>& texts, int field, Turns& turns)
{
    std::vector<tarnell::text::ListSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& t : texts) {
        // Making keys does no comparisons, so turn is asked here, once for every 4,096 texts.
        if ((keys.size() & 4095) == 4095)
            turns.now();
        keys.push_back(keyOfText(t, field));
    }
    std::vector<quint32> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), quint32(0));
    naturalMergeSort(byKey, [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]); }, turns);
    std::vector<int> rank(keys.size());
    for (size_t r = 0; r < byKey.size(); ++r) {
        // Sorted keys 5, 5, 9 get the ranks 0, 0, 2. The gap does no harm, as only the order of
        // ranks counts, and the shared rank keeps records of equal keys in their earlier order.
        const bool same = r > 0 && keys[byKey[r - 1]].compare(keys[byKey[r]]) == 0;
        rank[byKey[r]] = same ? rank[byKey[r - 1]] : int(r);
    }
    return rank;
}

} // namespace

// Records that compare equal keep the order they have in the incoming list, descending too,
// because direction flips the comparison and not the finished list. turn may run other code in the
// middle of this, but the store must not be changed meanwhile: the sort holds references and text
// views into it.
bool ResultStore::sort(std::vector<quint32>& order, int field, bool descending, const std::function<bool()>& turn) const
{
    const Data& d = *d_;
    Turns turns(turn);
    const int direction = descending ? -1 : 1;
    // The work is done on a copy, so a stopped sort leaves the caller's order as it was.
    std::vector<quint32> v = order;
    try {
        if (field == SearchResultRecord::Path || diskSlot(field) >= 0) {
            // A folder's or a disk's texts are ranked once for all their records.
            std::vector<int> rank;
            if (field == SearchResultRecord::Path) {
                rank = ranksOf(d.folders, field, turns);
            } else {
                std::vector<QString> texts;
                texts.reserve(d.disks.size());
                for (const auto& disk : d.disks)
                    texts.push_back(disk[size_t(diskSlot(field))]);
                rank = ranksOf(texts, field, turns);
            }
            const bool byFolder = field == SearchResultRecord::Path;
            naturalMergeSort(
                v,
                [&](quint32 a, quint32 b) {
                    const Row& x = d.row(a);
                    const Row& y = d.row(b);
                    // Ranks are never negative, so their difference cannot overflow an int.
                    return direction * (rank[byFolder ? x.folder : x.disk] - rank[byFolder ? y.folder : y.disk]);
                },
                turns);
        } else if (field == SearchResultRecord::Size || field == SearchResultRecord::Created
                   || field == SearchResultRecord::Modified) {
            // Values (and what a text without one says) worked out once per record.
            const qsizetype n = d.count;
            // Both lists are indexed by record position, not by place in v, so they cover all
            // records of the store whatever order holds.
            std::vector<double> values(static_cast<size_t>(n));
            std::vector<quint8> kinds(static_cast<size_t>(n));
            const int slot = ownSlot(field);
            for (qsizetype i = 0; i < n; ++i) {
                if ((i & 0x3fff) == 0)
                    turns.now();
                const Row& r = d.row(i);
                if (r.hasValues) {
                    if (field == SearchResultRecord::Size) {
                        kinds[size_t(i)] = Value;
                        values[size_t(i)] = r.bytes;
                        continue;
                    }
                    const DateValue when = field == SearchResultRecord::Created ? unpackDate(r.createdDay, r.createdMs)
                                                                               : unpackDate(r.modifiedDay, r.modifiedMs);
                    if (when.isValid()) {
                        kinds[size_t(i)] = Value;
                        // Milliseconds on one scale: 1 January 2000 is Julian day 2,451,545,
                        // giving 211,813,488,000,000, and 06:00 adds 21,600,000. A double holds
                        // such whole numbers exactly. A date without a time sorts level with
                        // midnight.
                        values[size_t(i)] = double(when.date.toJulianDay()) * 86400000.0
                            + (when.time.isValid() ? when.time.msecsSinceStartOfDay() : 0);
                        continue;
                    }
                }
                const QStringView text = d.own(r, slot);
                if (text.isEmpty()) {
                    kinds[size_t(i)] = Empty;
                    continue;
                }
                // The record came with values and this date was not among them, so its text is
                // taken as no date without trying to read it.
                if (r.hasValues) {
                    kinds[size_t(i)] = Text;
                    continue;
                }
                const QString shown = text.toString();
                double value = 0;
                bool isValue = false;
                if (field == SearchResultRecord::Size) {
                    if (const std::optional<double> bytes = ResultText::bytesOf(shown)) {
                        value = *bytes;
                        // sign() would call NaN equal to every number, which breaks the consistent
                        // order that merging relies on; such a text sorts as text.
                        isValue = !std::isnan(value);
                    }
                } else if (const std::optional<QDateTime> when = DisplayText::readDate(shown)) {
                    if (when->date().isValid()) {
                        value = double(when->date().toJulianDay()) * 86400000.0
                            + (when->time().isValid() ? when->time().msecsSinceStartOfDay() : 0);
                        isValue = true;
                    }
                }
                kinds[size_t(i)] = isValue ? Value : Text;
                values[size_t(i)] = value;
            }
            naturalMergeSort(
                v,
                [&](quint32 a, quint32 b) {
                    const quint8 ka = kinds[a], kb = kinds[b];
                    // The enum order decides between kinds: ascending puts empty cells first, then
                    // values, then texts that could not be read as values; descending turns this
                    // round.
                    if (ka != kb)
                        return direction * (int(ka) - int(kb));
                    if (ka == Value)
                        return direction * sign(values[a], values[b]);
                    // Neither text is empty here, since empty cells have a kind of their own, so
                    // compareTexts() is not needed.
                    if (ka == Text)
                        return direction * tarnell::text::compareForDisplay(d.own(d.row(a), slot), d.own(d.row(b), slot));
                    return 0;
                },
                turns);
        } else {
            const int slot = ownSlot(field);
            naturalMergeSort(
                v,
                [&](quint32 a, quint32 b) { return direction * compareTexts(d.own(d.row(a), slot), d.own(d.row(b), slot)); },
                turns);
        }
    } catch (const Abandoned&) {
        // Only Abandoned is caught; other exceptions, such as running out of memory, pass on to
        // the caller with order still unchanged.
        return false;
    }
    order.swap(v);
    return true;
}
