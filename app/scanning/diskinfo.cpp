/*
 * Reads and writes a disk's catalogue row, keywords and category, and keeps a description's line
 * breaks intact through an edit box. Disk reads and saves both go through readDisk, so they settle
 * on the same row when a serial occurs twice. DescriptionText needs fill before text: fill splits
 * the stored text into lines and breaks, and text matches the shown lines against them to give
 * each surviving line its own break back.
 */
#include "app/scanning/diskinfo.h"

#include "platform/db/database.h"

#include <algorithm>
#include <vector>

namespace tarnell::scanning::diskinfo {

using db::Statement;

DiskRecord readDisk(db::Connection& c, qint32 serial)
{
    Statement s = c.prepare(QStringLiteral(
        "SELECT ID, Title, DiskType, Description, nID, CatID FROM CDS WHERE SerialNO = ? ORDER BY ID LIMIT 1"));
    s.bind(1, serial);
    DiskRecord r;
    if (!s.step())
        return r;
    r.found = true;
    r.rowId = s.integer(0);
    r.title = s.text(1);
    r.diskType = s.text(2);
    r.description = s.text(3);
    r.nID = qint32(s.integer(4));
    // A Null category reads as 1, the value a record has by default.
    r.catID = s.isNull(5) ? 1 : qint32(s.integer(5));
    return r;
}

QString GetKeywords(db::Connection& c, qint32 serial)
{
    try {
        Statement s = c.prepare(QStringLiteral(
            "SELECT Keywords FROM PATHS WHERE SerialNO = ? AND RootID = 0 AND ParentID = -1 LIMIT 1"));
        s.bind(1, serial);
        return s.step() ? s.text(0) : QString();
    } catch (const Error&) {
        // A failed read looks the same to the caller as a disk without keywords.
        return {};
    }
}

QList<Category> listCategories(db::Connection& c)
{
    // CatID settles the order of names that compare equal, so list positions stay the same between
    // calls.
    Statement s = c.prepare(QStringLiteral("SELECT CatID, Category FROM Categories ORDER BY Category COLLATE LOCALE, CatID"));
    QList<Category> out;
    while (s.step())
        out.append({qint32(s.integer(0)), s.text(1)});
    return out;
}

int categoryRow(const QList<Category>& list, qint32 catId)
{
    int row = 0;
    for (int i = 0; i < list.size(); ++i) {
        // There is no early exit, so a later match wins; a result of 0 can mean the first row or
        // no match.
        if (list[i].id == catId)
            row = i;
    }
    return row;
}

std::optional<qint32> findCategory(db::Connection& c, const QString& name)
{
    Statement s =
        c.prepare(QStringLiteral("SELECT CatID FROM Categories WHERE Category = ? COLLATE JET_NOCASE ORDER BY CatID"));
    s.bind(1, name);
    if (!s.step())
        return std::nullopt;
    return qint32(s.integer(0));
}

qint32 addCategory(db::Connection& c, const QString& name)
{
    c.prepare(QStringLiteral("INSERT INTO Categories (Category) VALUES (?)")).bindAll(name).run();
    // Must directly follow the insert: another insert on this connection would change the value.
    return qint32(c.lastInsertRowId());
}

bool saveDisk(db::Connection& c, qint32 serial, const QString& title, const QString& description, qint32 catId)
{
    const DiskRecord r = readDisk(c, serial);
    if (!r.found)
        return false;
    // Addressed by row ID rather than serial, so further rows with the same serial keep their
    // texts.
    c.prepare(QStringLiteral("UPDATE CDS SET Title = ?, Description = ?, CatID = ? WHERE ID = ?"))
        .bindAll(title, description, catId, r.rowId)
        .run();
    return true;
}

// "a\r\nb\nc" gives the lines a, b, c and the breaks "\r\n", "\n". There is always one line more
// than breaks, and break i follows line i.
void DescriptionText::fill(const QString& text, const QString& shown)
{
    text_ = text;
    shown_ = shown;
    lines_.clear();
    breaks_.clear();
    // Where a text box breaks a text into lines.
    const auto isBreak = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i]))
            continue;
        lines_ << text.mid(start, i - start);
        const qsizetype length = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
        breaks_ << text.mid(i, length);
        // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
        // an empty line.
        i += length - 1;
        start = i + 1;
    }
    lines_ << text.mid(start);
    // If the box shows other lines than this split, stored breaks can't be matched to them and
    // text() doesn't try.
    known_ = lines_.join(QChar::ParagraphSeparator) == shown;
}

namespace {

// For each line the box shows, the stored line it is, left as it was; -1 for
// a line edited or added. The longest such run in order: the lines unchanged
// before and after the edits first, the rest compared where that stays small.
std::vector<qsizetype> keptLines(const QStringList& stored, const QStringList& shown)
{
    // Caps the table at 1,048,576 compared pairs, such as 1024 by 1024 lines; beyond that only the
    // common start and end are kept.
    constexpr qsizetype kMaxCompared = qsizetype(1) << 20;
    const qsizetype n = stored.size();
    const qsizetype m = shown.size();
    std::vector<qsizetype> kept(std::size_t(m), -1);
    qsizetype before = 0;
    for (; before < n && before < m && stored[before] == shown[before]; ++before)
        kept[std::size_t(before)] = before;
    qsizetype after = 0;
    // The bounds leave out the lines already matched at the start, so none is matched twice:
    // stored a, a against shown a gives before 1, after 0.
    for (; after < n - before && after < m - before && stored[n - 1 - after] == shown[m - 1 - after]; ++after)
        kept[std::size_t(m - 1 - after)] = n - 1 - after;
    const qsizetype rows = n - before - after;
    const qsizetype columns = m - before - after;
    if (rows == 0 || columns == 0 || rows * columns > kMaxCompared)
        return kept;
    // run[i][j]: the longest common run of stored lines from i and shown lines from j on.
    const qsizetype width = columns + 1;
    // The extra row and column stay 0, so the last line can look one step further without a bounds
    // test.
    std::vector<quint32> run(std::size_t((rows + 1) * width), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> quint32& { return run[std::size_t(i * width + j)]; };
    for (qsizetype i = rows - 1; i >= 0; --i) {
        for (qsizetype j = columns - 1; j >= 0; --j)
            at(i, j) = stored[before + i] == shown[before + j] ? at(i + 1, j + 1) + 1
                                                               : std::max(at(i + 1, j), at(i, j + 1));
    }
    // Walks the table from the start, pairing equal lines and otherwise stepping to the side with
    // the longer remaining run; a tie skips the stored line.
    for (qsizetype i = 0, j = 0; i < rows && j < columns;) {
        if (stored[before + i] == shown[before + j]) {
            kept[std::size_t(before + j)] = before + i;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1))
            ++i;
        else
            ++j;
    }
    return kept;
}

} // namespace

QString DescriptionText::text(const QString& shown) const
{
    if (shown == shown_)
        return text_;
    const QString crLf = QStringLiteral("\r\n");
    const QStringList now = shown.split(QChar::ParagraphSeparator);
    if (!known_)
        return now.join(crLf);
    // A line break beside a line left as it was is that line's own, each
    // used once; the others are typed.
    const std::vector<qsizetype> kept = keptLines(lines_, now);
    std::vector<bool> used(std::size_t(breaks_.size()), false);
    // Gives CR LF when line i has no break, as before the first line or after the last, or when
    // its break is spent.
    const auto own = [&](qsizetype i) {
        if (i < 0 || i >= breaks_.size() || used[std::size_t(i)])
            return crLf;
        used[std::size_t(i)] = true;
        return breaks_[i];
    };
    QString out;
    for (qsizetype j = 0; j < now.size(); ++j) {
        if (j > 0) {
            const qsizetype previous = kept[std::size_t(j - 1)];
            const qsizetype next = kept[std::size_t(j)];
            // The line above has first claim, then the stored break before the line below. Stored
            // "a\nb" shown as a, x, b becomes "a\nx\r\nb": the LF goes after a, and since it is
            // then used, x gets CR LF.
            out += previous >= 0 ? own(previous) : next >= 0 ? own(next - 1) : crLf;
        }
        out += now[j];
    }
    return out;
}

QString AutoTrim(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // "abcdefghij" with a limit of 8 becomes "...fghij". The max matters below 3, where
    // QString::right would return the whole text for a negative count; the result is then "...",
    // longer than the limit.
    return QStringLiteral("...") + text.right(std::max(0, maxLength - 3));
}

} // namespace tarnell::scanning::diskinfo
