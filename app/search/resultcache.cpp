/*
 * Writes the search results to a file and a setting, reads them back, and formats lines for the
 * text export. encodeRecords() is the one writer, used by encode() and by both save() forms;
 * Reader is its counterpart, and decode() runs it in a loop. The field form and the layout of the
 * tail must stay the same on both sides. Reading checks every length first, so a damaged file
 * gives fewer records or records without values.
 */
#include "app/search/resultcache.h"

#include "app/search/resultstore.h"

#include "app/catalogue/globals.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/core/textcodec.h"
#include "platform/db/database.h"
#include "platform/settings/settingsstore.h"
#include "platform/settings/valueforms.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <optional>

namespace ResultCache {

namespace {

const QString kSection = QStringLiteral("General");
const QString kIndexKey = QStringLiteral("lSearchIndex");

// Writes the count with its low byte first: 300 bytes are 0x012C, stored as 2C 01. An empty text
// is just two zero bytes.
void appendField(QByteArray& out, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > 0xFFFF) {
        // Looks at the first byte that would be dropped. A continuation byte there means the cut
        // splits a character, so it moves back to that character's lead byte: if byte 65535 is the
        // second half of a two-byte character, 65534 bytes are kept.
        qsizetype cut = 0xFFFF;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        bytes.truncate(cut);
    }
    const auto n = quint16(bytes.size());
    out += char(n & 0xFF);
    out += char(n >> 8);
    out += bytes;
}

constexpr char kValuesMark[] = "TNLVALS1";
// The mark without its closing zero byte; it has to follow any change of the text above.
constexpr qsizetype kMarkSize = 8;
constexpr int kValueFields = 3;

QString storedDate(const DateValue& v)
{
    return tarnell::db::formatDateParts(v.date, v.time);
}

// The length of the field at the position, when it ends by the end.
std::optional<qsizetype> fieldLength(const QByteArray& bytes, qsizetype at, qsizetype end)
{
    // The two count bytes must be there before they are read.
    if (end - at < 2)
        return std::nullopt;
    // Read as unsigned, because a plain char above 127 could come out negative and spoil the
    // length.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype length = qsizetype(p[at]) | (qsizetype(p[at + 1]) << 8);
    if (end - at - 2 < length)
        return std::nullopt;
    return length;
}

// The number of whole fields from the position to the end; nothing when the
// last one does not end there.
std::optional<qsizetype> fieldCount(const QByteArray& bytes, qsizetype at, qsizetype end)
{
    qsizetype count = 0;
    // Each round moves on by at least the two count bytes and fieldLength() never lets it pass the
    // end, so the loop stops, and only exactly at the end.
    while (at < end) {
        const std::optional<qsizetype> length = fieldLength(bytes, at, end);
        if (!length)
            return std::nullopt;
        at += 2 + *length;
        ++count;
    }
    return count;
}

// Takes a length that fieldLength() has already checked, and moves the position past the count and
// the text.
QString takeField(const QByteArray& bytes, qsizetype& at, qsizetype length)
{
    const QString text = tarnell::text::decode(bytes.mid(at + 2, length));
    at += 2 + length;
    return text;
}

} // namespace

QString path() { return QLTModule::UserDataPath() + QStringLiteral("search.tmp"); }

namespace {

// The records' bytes, handed to `put` a piece at a time: the records' fields,
// then (when every record has them) their values, their byte count and the mark.
void encodeRecords(qsizetype count, const std::function<SearchResultRecord(qsizetype)>& at,
                   const std::function<void(QByteArray&)>& put)
{
    // A piece is handed on once it has reached 1 MiB, so it can be larger by what the last record
    // added; the encoded whole is never held here.
    constexpr qsizetype kPiece = 1 << 20;
    QByteArray out;
    const auto flush = [&](bool always) {
        if (always || out.size() >= kPiece) {
            put(out);
            out.clear();
        }
    };
    // One record without values drops the tail for all of them, since Reader accepts it only with
    // one set per record. An empty list has no tail either.
    bool values = count > 0;
    for (qsizetype i = 0; i < count; ++i) {
        const SearchResultRecord r = at(i);
        for (const QString& f : r.fields)
            appendField(out, f);
        values = values && r.values.has_value();
        flush(false);
    }
    if (values) {
        qsizetype length = 0;
        // A second pass over the same records: at() is called twice for an index and has to give
        // the same record both times.
        for (qsizetype i = 0; i < count; ++i) {
            const SearchResultRecord r = at(i);
            const qsizetype before = out.size();
            // 17 significant digits bring a double back exactly.
            appendField(out, QString::number(r.values->bytes, 'g', 17));
            appendField(out, storedDate(r.values->created));
            appendField(out, storedDate(r.values->modified));
            // Measured before the flush, which may empty the buffer; the sum covers the value
            // fields alone, not the count or the mark.
            length += out.size() - before;
            flush(false);
        }
        for (int shift = 0; shift < 32; shift += 8)
            out += char((quint32(length) >> shift) & 0xFF);
        out += QByteArray(kValuesMark, kMarkSize);
    }
    flush(true);
}

} // namespace

QByteArray encode(const QList<SearchResultRecord>& records)
{
    QByteArray out;
    encodeRecords(records.size(), [&](qsizetype i) { return records[i]; }, [&](QByteArray& piece) { out += piece; });
    return out;
}

// Keeps a reference to the bytes, so they must outlive the reader. Until the tail has passed every
// check, the whole array counts as records and there are no values; each early return leaves it
// that way.
Reader::Reader(const QByteArray& bytes) : bytes_(bytes), end_(bytes.size())
{
    const qsizetype n = bytes.size();
    if (n < 4 + kMarkSize || !bytes.endsWith(QByteArray(kValuesMark, kMarkSize)))
        return;
    // The count stands in the 4 bytes before the 8 of the mark. With 1000 bytes and a count of 90,
    // the values run from 898 to 988 and the records end at 898.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + n - kMarkSize - 4;
    const qsizetype length = qsizetype(p[0]) | (qsizetype(p[1]) << 8) | (qsizetype(p[2]) << 16) | (qsizetype(p[3]) << 24);
    const qsizetype valuesEnd = n - kMarkSize - 4;
    if (length > valuesEnd)
        return;
    const qsizetype valuesStart = valuesEnd - length;
    // Taken only when they fit the records whole: as many, each complete.
    const std::optional<qsizetype> values = fieldCount(bytes, valuesStart, valuesEnd);
    const std::optional<qsizetype> fields = fieldCount(bytes, 0, valuesStart);
    // Two records, for example, need 26 fields and 6 values.
    if (!values || !fields || *values % kValueFields != 0 || *fields % SearchResultRecord::FieldCount != 0
        || *values / kValueFields != *fields / SearchResultRecord::FieldCount)
        return;
    end_ = valuesStart;
    valuesAt_ = valuesStart;
}

bool Reader::next(SearchResultRecord& record)
{
    // Works on a copy of the position: all lengths are checked first, so a record cut short
    // changes neither the reader nor the caller's record, and a further call returns false again.
    qsizetype at = at_;
    std::array<qsizetype, SearchResultRecord::FieldCount> lengths{};
    for (qsizetype& length : lengths) {
        const std::optional<qsizetype> l = fieldLength(bytes_, at, end_);
        if (!l)
            return false;
        length = *l;
        at += 2 + length;
    }
    at = at_;
    for (size_t i = 0; i < lengths.size(); ++i)
        record.fields[i] = takeField(bytes_, at, lengths[i]);
    at_ = at;
    // The caller may pass the same record each time, as decode() does, so values from the round
    // before must go.
    record.values.reset();
    if (valuesAt_ >= 0) {
        // Checked whole when the reader was made.
        QString texts[kValueFields];
        for (QString& text : texts)
            text = takeField(bytes_, valuesAt_, *fieldLength(bytes_, valuesAt_, bytes_.size()));
        SearchResultRecord::Values& v = record.values.emplace();
        bool ok = false;
        const double bytes = texts[0].toDouble(&ok);
        // Text that is no number, a negative number or an infinite one counts as 0 bytes.
        v.bytes = ok && std::isfinite(bytes) && bytes > 0 ? bytes : 0;
        v.created = DisplayText::dateFromStored(texts[1]);
        v.modified = DisplayText::dateFromStored(texts[2]);
        // Shown as this locale writes them, not as the one that saved them.
        ResultText::showValues(record);
    }
    return true;
}

QList<SearchResultRecord> decode(const QByteArray& bytes, qint64 maxRecords)
{
    QList<SearchResultRecord> out;
    Reader reader(bytes);
    SearchResultRecord r;
    // The limit is tested first, so no record is read beyond it, and a limit of 0 or less gives an
    // empty list.
    while (qint64(out.size()) < maxRecords && reader.next(r))
        out.append(r);
    return out;
}

namespace {

// The old file and the old index go first, so that an empty list can simply return. The setting
// takes the last index, not the count: 5 records store "4".
void saveRecords(qsizetype count, const std::function<SearchResultRecord(qsizetype)>& at)
{
    tarnell::SettingsStore& settings = tarnell::SettingsStore::forApp();
    const QString file = path();
    // Each step goes on when the one before failed.
    QFile::remove(file);
    try {
        settings.setValue(kSection, kIndexKey, QStringLiteral("-1"));
    } catch (const tarnell::Error&) {
    }
    if (count == 0)
        return;
    try {
        settings.setValue(kSection, kIndexKey, QString::number(count - 1));
    } catch (const tarnell::Error&) {
    }
    try {
        // Written as it is encoded, and put in place whole.
        tarnell::fileio::Replacement replacement(file);
        // An error in any piece skips the commit and ends in the handler below.
        encodeRecords(count, at, [&](QByteArray& piece) { replacement.write(piece); });
        replacement.commit();
    } catch (const tarnell::Error&) {
    }
}

} // namespace

void save(const QList<SearchResultRecord>& records)
{
    saveRecords(records.size(), [&](qsizetype i) { return records[i]; });
}

// Builds each record from the store when it is asked for, without a list of all of them.
void save(const ResultStore& records)
{
    saveRecords(records.size(), [&](qsizetype i) { return records.record(i); });
}

qint64 storedLastIndex()
{
    const QString text = tarnell::SettingsStore::forApp().value(kSection, kIndexKey, QStringLiteral("-1"));
    const double v = std::nearbyint(tarnell::settings::leadingValue(text));
    // Written as a negation because every comparison with NaN is false. Both limits also keep the
    // conversion to a 64-bit integer in range.
    if (!(v > -1e15)) // NaN too
        return -1;
    return v > 1e15 ? qint64(1e15) : qint64(v);
}

} // namespace ResultCache

namespace ResultExport {

QString separator()
{
    return tarnell::SettingsStore::forApp().value(QStringLiteral("General"), QStringLiteral("ListSeparator"),
                                                  Globals::GetLocaleString(Globals::LOCALE_SLIST));
}

QString line(const QStringList& values, const QString& separator)
{
    QStringList quoted;
    quoted.reserve(values.size());
    // The value a"b becomes "a""b". The doubling works on a copy, as replace() changes the string
    // it is called on.
    for (const QString& v : values)
        quoted << QLatin1Char('"') + QString(v).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return quoted.join(separator);
}

QString completedPath(const QString& answer, int filterIndex)
{
    // Only these two endings count: "list.v2" becomes "list.v2.csv", or "list.v2.txt" with filter
    // 2. Every filter index other than 2 gives ".csv".
    const QString ext = QLTModule::GetExtension(answer, true).toLower();
    if (ext == QLatin1String(".csv") || ext == QLatin1String(".txt"))
        return answer;
    return answer + (filterIndex == 2 ? QStringLiteral(".txt") : QStringLiteral(".csv"));
}

} // namespace ResultExport
