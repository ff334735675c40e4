#include "app/catalogue/merge.h"

#include "app/catalogue/frmimportdata.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/inputblock.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/controls/filecopier.h"
#include "app/controls/twips.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/programend.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace tarnell::catalogue {

namespace {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;
using Stage = MergeReport::Stage;

const QString kCrLf = QStringLiteral("\r\n");

QString dashes(int n) { return QString(n, QLatin1Char('-')); }
QString quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }
// Numbers in plain decimal; Null as nothing.
QString numberText(const std::optional<qint64>& value) { return value ? QString::number(*value) : QString(); }

std::optional<qint64> integerOrNull(const db::Statement& s, int column)
{
    if (s.isNull(column))
        return std::nullopt;
    return s.integer(column);
}

qint64 countOf(db::Connection& c, const QString& sql)
{
    db::Statement s = c.prepare(sql);
    return s.step() ? s.integer(0) : 0;
}

// A column name as SQL text: the name in double quotes, quotes doubled.

// The target table's columns, by their names folded, in the target's spelling.
QHash<QString, QString> targetColumns(db::Connection& target, const QString& table)
{
    QHash<QString, QString> out;
    db::Statement s = target.prepare(QStringLiteral("PRAGMA table_info(") + db::quotedName(table) + QLatin1Char(')'));
    const int name = s.column(QStringLiteral("name"));
    while (s.step())
        out.insert(s.text(name).toCaseFolded(), s.text(name));
    return out;
}

bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Copying one value into the row being written: as it is stored, so Null
// stays Null (an attachment included) and an empty text stays empty.
void ConvRecNull(db::Statement& target, int index, const db::Statement& source, int column)
{
    target.bindColumn(index, source, column);
}

// The source columns a target table takes, in the source's order: for each
// the source's column number and the target's name.
struct ColumnMap {
    std::vector<int> source;
    QStringList target;

    int indexOf(const char* name) const
    {
        for (int i = 0; i < target.size(); ++i) {
            if (sameName(target[i], name))
                return i;
        }
        return -1;
    }
    QString insertSql(const QString& table) const
    {
        QStringList names, values;
        for (int i = 0; i < target.size(); ++i) {
            names << db::quotedName(target[i]);
            values << QStringLiteral("?%1").arg(i + 1);
        }
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
};

ColumnMap mapColumns(const db::Statement& source, const QHash<QString, QString>& target,
                     std::initializer_list<const char*> skipped)
{
    ColumnMap map;
    for (int i = 0; i < source.columnCount(); ++i) {
        const QString name = source.columnName(i);
        if (std::any_of(skipped.begin(), skipped.end(), [&](const char* s) { return sameName(name, s); }))
            continue;
        const auto it = target.constFind(name.toCaseFolded());
        if (it == target.constEnd() || map.target.contains(it.value(), Qt::CaseInsensitive))
            continue; // a column this catalogue does not have (a newer source's)
        map.source.push_back(i);
        map.target << it.value();
    }
    return map;
}

// When a bar is drawn again: on every change of the shown percentage (at most
// 101 times per query), or by time alone (rows by the million); and in any
// case when 40 ms have passed, so the window keeps painting and Cancel works.
class Pacer {
public:
    explicit Pacer(bool onChange) : onChange_(onChange) { clock_.start(); }
    bool due(qint16 percent)
    {
        if ((onChange_ && percent != shown_) || clock_.elapsed() >= 40) {
            shown_ = percent;
            clock_.restart();
            return true;
        }
        return false;
    }
    // By time alone.
    bool due()
    {
        if (clock_.elapsed() < 40)
            return false;
        clock_.restart();
        return true;
    }

private:
    bool onChange_;
    qint16 shown_ = -1;
    QElapsedTimer clock_;
};

// Folder and file rows go into the target many at a time: one statement for
// up to 64 rows (their values bound, its LIMIT saying how many of them count)
// costs far less than a statement per row. OR FAIL: a statement of many rows
// that may abort half-way would journal the pages it changes, and inside the
// disk's savepoint those journals add up to more than the disk's rows, in
// memory; a failure undoes the disk through its savepoint all the same.
class RowInserter {
public:
    RowInserter(db::Connection& target, const QString& table, const ColumnMap& columns, int serialAt)
        : columns_(columns), serialAt_(serialAt), width_(int(columns.target.size()))
    {
        perStatement_ = std::clamp(998 / std::max(width_, 1), 1, 64);
        limitAt_ = perStatement_ * width_ + 1;
        QStringList names, rows;
        for (const QString& name : columns.target)
            names << db::quotedName(name);
        for (int r = 0; r < perStatement_; ++r) {
            QStringList values;
            for (int i = 0; i < width_; ++i)
                values << QStringLiteral("?%1").arg(r * width_ + i + 1);
            rows << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        insert_ = target.prepare(QStringLiteral("INSERT OR FAIL INTO ") + table + QStringLiteral(" (")
                                 + names.join(QStringLiteral(", ")) + QStringLiteral(") SELECT * FROM (VALUES ")
                                 + rows.join(QStringLiteral(", ")) + QStringLiteral(") LIMIT ?")
                                 + QString::number(limitAt_));
    }
    // The source's current row under the serial number.
    void add(const db::Statement& source, qint64 serial)
    {
        const int base = pending_ * width_;
        for (int i = 0; i < width_; ++i) {
            if (i == serialAt_)
                insert_.bind(base + i + 1, serial);
            else
                ConvRecNull(insert_, base + i + 1, source, columns_.source[size_t(i)]);
        }
        if (++pending_ == perStatement_)
            flush();
    }
    void flush()
    {
        if (pending_ == 0)
            return;
        insert_.bind(limitAt_, pending_);
        pending_ = 0;
        insert_.run();
        insert_.reset();
    }
    // Rows not written yet are dropped (the disk they belong to is given up).
    void discard() { pending_ = 0; }

private:
    const ColumnMap& columns_;
    int serialAt_;
    int width_;
    int perStatement_ = 1;
    int limitAt_ = 1;
    int pending_ = 0;
    db::Statement insert_;
};

class ImportRun {
public:
    ImportRun(db::Connection& source, MergeObserver& observer, MergeReport& report)
        : target_(*Globals::CatalogConnection), source_(source), observer_(observer), report_(report)
    {
        observer_.release = [this] { release(); };
    }
    ~ImportRun() { observer_.release = nullptr; }
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    bool run()
    {
        try {
            const bool done = categories() && loaners() && disks();
            if (done)
                report_.stage = Stage::Done;
            return done;
        } catch (...) {
            // What was complete stays; a batch that cannot be committed is undone.
            try {
                commit();
            } catch (const Error&) {
                rollBack();
            }
            throw;
        }
    }

private:
    // After every bar call: whether the user cancelled; a release that could
    // not commit fails the merge here.
    bool cancelled()
    {
        if (releaseFailure_)
            throw *std::exchange(releaseFailure_, std::nullopt);
        return Globals::MergeCancelled;
    }

    // Called inside a bar call before the user is asked: no transaction stays
    // open on the catalogue while the question waits. The disk in hand goes
    // back (handedBack_ tells the disk loop to start it again); the complete
    // work is committed. Nothing is thrown into the window's handler.
    void release()
    {
        if (disk_) {
            disk_.reset();
            handedBack_ = true;
        }
        try {
            commit();
        } catch (const Error& e) {
            rollBack();
            releaseFailure_ = e;
        }
    }

    // Work is committed in batches, every two seconds, rather than row by row
    // (each commit waits for the disk); a batch ends only between disks, and a
    // cancel or a failure commits the complete part first.
    void begin()
    {
        if (batch_)
            return;
        batch_.emplace(target_);
        batchClock_.start();
    }
    void commit()
    {
        disk_.reset(); // a disk in hand is never committed without all its rows
        if (batch_) {
            batch_->commit();
            batch_.reset();
        }
        report_.categories << std::exchange(categories_, {});
        report_.defaultCategories << std::exchange(defaultCategories_, {});
        report_.loaners << std::exchange(loaners_, {});
        for (MergeReport::Disk& d : disks_)
            report_.disks.push_back(std::move(d));
        disks_.clear();
    }
    void commitWhenDue()
    {
        if (batch_ && batchClock_.elapsed() >= 2000)
            commit();
    }
    void rollBack()
    {
        disk_.reset();
        batch_.reset();
        categories_.clear();
        defaultCategories_.clear();
        loaners_.clear();
        disks_.clear();
    }

    // The row bar before a row is worked; false when the user cancelled.
    bool row(Pacer& pacer, qint64 position, qint64 total)
    {
        const qint16 percent = MergePercent(position, total);
        return !pacer.due(percent) || row(position, total);
    }
    bool row(qint64 position, qint64 total)
    {
        observer_.rowBar(MergePercent(position, total));
        return !cancelled();
    }

    bool categories()
    {
        report_.stage = Stage::Categories;
        observer_.phase(QStringLiteral("[CATEGORIES]..."));
        // A target without the default category gets it before any name is
        // matched, so the source's default category is found as it.
        begin();
        ensureDefaultCategory();
        const qint64 total = countOf(source_, QStringLiteral("SELECT count(*) FROM CATEGORIES"));
        db::Statement rows = source_.prepare(QStringLiteral("SELECT * FROM CATEGORIES"));
        const int id = rows.column(QStringLiteral("CatID"));
        const int name = rows.column(QStringLiteral("CATEGORY"));
        // Equal names without regard to case; never LIKE, whose "%" and "_"
        // would let one name find others. No name and an empty one are alike.
        db::Statement find = target_.prepare(QStringLiteral(
            "SELECT CatID FROM CATEGORIES WHERE ifnull(CATEGORY, '') = ifnull(?1, '') COLLATE JET_NOCASE ORDER BY CatID "
            "LIMIT 1"));
        db::Statement add = target_.prepare(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES (?1)"));
        Pacer pacer(true);
        qint64 k = 0;
        while (rows.step()) {
            if (!row(pacer, ++k, total))
                return stop();
            find.bindColumn(1, rows, name);
            qint64 targetId = 0;
            if (find.step()) {
                targetId = find.integer(0);
            } else {
                begin();
                ConvRecNull(add, 1, rows, name);
                add.run();
                add.reset();
                targetId = target_.lastInsertRowId();
                categories_ << rows.text(name);
            }
            find.reset();
            if (!rows.isNull(id) && !categoryMap_.contains(rows.integer(id)))
                categoryMap_.insert(rows.integer(id), targetId);
            commitWhenDue();
        }
        commit();
        return true;
    }

    bool loaners()
    {
        report_.stage = Stage::Loaners;
        observer_.phase(QStringLiteral("[LOANERS]..."));
        const qint64 total = countOf(source_, QStringLiteral("SELECT count(*) FROM ADDRESSES"));
        db::Statement rows = source_.prepare(QStringLiteral("SELECT * FROM ADDRESSES"));
        const int id = rows.column(QStringLiteral("LOANERID"));
        const int first = rows.column(QStringLiteral("FIRSTNAME"));
        const int last = rows.column(QStringLiteral("LASTNAME"));
        const ColumnMap columns = mapColumns(rows, targetColumns(target_, QStringLiteral("ADDRESSES")), {"LOANERID"});
        // One person: first and last name alike, without regard to case.
        db::Statement find = target_.prepare(QStringLiteral(
            "SELECT LOANERID FROM ADDRESSES WHERE ifnull(FIRSTNAME, '') = ifnull(?1, '') COLLATE JET_NOCASE "
            "AND ifnull(LASTNAME, '') = ifnull(?2, '') COLLATE JET_NOCASE ORDER BY LOANERID LIMIT 1"));
        db::Statement add = target_.prepare(columns.insertSql(QStringLiteral("ADDRESSES")));
        Pacer pacer(true);
        qint64 k = 0;
        while (rows.step()) {
            if (!row(pacer, ++k, total))
                return stop();
            find.bindColumn(1, rows, first).bindColumn(2, rows, last);
            qint64 targetId = 0;
            if (find.step()) {
                targetId = find.integer(0);
            } else {
                begin();
                for (size_t i = 0; i < columns.source.size(); ++i)
                    ConvRecNull(add, int(i) + 1, rows, columns.source[i]);
                add.run();
                add.reset();
                targetId = target_.lastInsertRowId();
                loaners_ << rows.text(first) + QLatin1Char(' ') + rows.text(last);
            }
            find.reset();
            if (!rows.isNull(id) && !loanerMap_.contains(rows.integer(id)))
                loanerMap_.insert(rows.integer(id), targetId);
            commitWhenDue();
        }
        commit();
        return true;
    }

    // Where the folder and file rows of each serial lie in the source: the
    // first and last rowid and the count. Rows are read by these ranges, so
    // the source needs no index on the serial and is read about once: catalogues
    // store a disk's rows together. A source whose serials are interleaved (the
    // ranges together far larger than the rows) is first copied, in the order
    // of the serials, into a temporary table on its own connection.
    struct Range {
        qint64 first = 0, last = -1, rows = 0;
    };
    QHash<qint64, Range> pathRanges(QString& table)
    {
        // One pass over the serials alone (an index of the serial serves it
        // when the source has one), counted here rather than sorted by a GROUP BY.
        const auto read = [&](const QString& from) {
            QHash<qint64, Range> out;
            db::Statement s = source_.prepare(QStringLiteral("SELECT SerialNO, rowid FROM ") + from
                                              + QStringLiteral(" WHERE SerialNO IS NOT NULL"));
            Range* current = nullptr;
            qint64 currentSerial = 0;
            while (s.step()) {
                const qint64 serial = s.integer(0);
                const qint64 rowid = s.integer(1);
                if (!current || serial != currentSerial) {
                    auto it = out.find(serial);
                    if (it == out.end())
                        it = out.insert(serial, Range{rowid, rowid, 0});
                    current = &it.value();
                    currentSerial = serial;
                }
                current->first = std::min(current->first, rowid);
                current->last = std::max(current->last, rowid);
                ++current->rows;
            }
            return out;
        };
        table = QStringLiteral("PATHS");
        QHash<qint64, Range> ranges = read(table);
        qint64 spans = 0, rows = 0;
        for (const Range& r : std::as_const(ranges)) {
            spans += r.last - r.first + 1;
            rows += r.rows;
        }
        if (spans > 4 * rows) {
            source_.exec(QStringLiteral("CREATE TEMP TABLE merge_paths AS SELECT * FROM PATHS WHERE SerialNO IS NOT NULL "
                                        "ORDER BY SerialNO"));
            table = QStringLiteral("temp.merge_paths");
            ranges = read(table);
        }
        return ranges;
    }

    // Each disk with all its folder and file rows, or not at all, in the order
    // of the source's disk numbers.
    bool disks()
    {
        report_.stage = Stage::Disks;
        observer_.phase(QStringLiteral("[Medias]..."));
        const std::vector<SourceDisk> order = sourceDisks();
        QString pathTable;
        const QHash<qint64, Range> ranges = pathRanges(pathTable);

        db::Statement diskRow = source_.prepare(QStringLiteral("SELECT * FROM CDS WHERE rowid = ?1"));
        const ColumnMap diskColumns = mapColumns(diskRow, targetColumns(target_, QStringLiteral("CDS")), {"ID"});
        db::Statement addDisk = target_.prepare(diskColumns.insertSql(QStringLiteral("CDS")));
        const int nIdAt = diskColumns.indexOf("nID");
        const int serialAt = diskColumns.indexOf("SerialNO");
        const int catAt = diskColumns.indexOf("CatID");
        const int loanerAt = diskColumns.indexOf("LOANERID");

        // By the rowid range (the unary plus keeps an index on the serial out of it).
        db::Statement paths = source_.prepare(QStringLiteral("SELECT * FROM ") + pathTable
                                              + QStringLiteral(" WHERE rowid BETWEEN ?1 AND ?2 AND +SerialNO = ?3"));
        const ColumnMap pathColumns = mapColumns(paths, targetColumns(target_, QStringLiteral("PATHS")), {});
        RowInserter addPaths(target_, QStringLiteral("PATHS"), pathColumns, pathColumns.indexOf("SerialNO"));

        Pacer diskPacer(true), rowPacer(false);
        const qint64 n = qint64(order.size());
        for (qint64 m = 1; m <= n; ++m) {
            const SourceDisk& source = order[size_t(m - 1)];
            const qint16 overall = MergePercent(m, n);
            if (diskPacer.due(overall)) {
                observer_.phase(QStringLiteral("[FILES/PATHS/TRACKINFO] DISK %1 of %2...").arg(m).arg(n));
                observer_.overallBar(overall);
                if (cancelled())
                    return stop();
            }
            diskRow.bind(1, source.rowid);
            if (!diskRow.step()) {
                diskRow.reset();
                continue;
            }
            // The disk with all its rows; again from its start when it was
            // handed back while the user was asked.
            qint64 rows = 0;
            PlannedDisk p;
            for (bool copied = false; !copied;) {
                begin();
                // Number, serial and category as the target has them now:
                // between batches other programs may have written.
                p = PlanDisk(source, nextNumber(), serialTaken(source.serial));
                if (p.renumbered)
                    p.newSerial = Globals::FreeVirtualSerial(target_, p.newNID);
                const qint64 category = catAt < 0 ? 0 : categoryOf(diskRow, diskColumns.source[size_t(catAt)]);
                disk_.emplace(target_);
                // No disk has the serial; rows left under it would show as this disk's.
                Globals::RemoveRowsWithoutDisk(target_, p.newSerial);
                for (size_t i = 0; i < diskColumns.source.size(); ++i) {
                    const int at = int(i);
                    const int column = diskColumns.source[i];
                    if (at == nIdAt) {
                        addDisk.bind(at + 1, p.newNID);
                    } else if (at == serialAt) {
                        addDisk.bind(at + 1, p.newSerial);
                    } else if (at == catAt) {
                        addDisk.bind(at + 1, category);
                    } else if (at == loanerAt) {
                        // Through the map; a loaner it does not know stays unset (never lent).
                        const auto it = diskRow.isNull(column) ? loanerMap_.constEnd()
                                                               : loanerMap_.constFind(diskRow.integer(column));
                        if (it != loanerMap_.constEnd())
                            addDisk.bind(at + 1, it.value());
                        else
                            addDisk.bind(at + 1, nullptr);
                    } else {
                        ConvRecNull(addDisk, at + 1, diskRow, column);
                    }
                }
                addDisk.run();
                addDisk.reset();

                // Every disk of a serial gets that serial's rows (two disks that
                // share one both have them, each under its own new serial).
                rows = 0;
                copied = true;
                const auto range = source.serial ? ranges.constFind(*source.serial) : ranges.constEnd();
                if (range != ranges.constEnd()) {
                    paths.bindAll(range->first, range->last, range.key());
                    while (paths.step()) {
                        if (rowPacer.due() && !row(rows + 1, range->rows)) {
                            paths.reset();
                            addPaths.discard();
                            return stop(); // the disk in hand goes with its rows
                        }
                        if (std::exchange(handedBack_, false)) {
                            copied = false;
                            break;
                        }
                        addPaths.add(paths, p.newSerial);
                        ++rows;
                    }
                    paths.reset();
                    if (!copied)
                        addPaths.discard();
                    else
                        addPaths.flush();
                }
            }
            diskRow.reset();
            disk_->commit();
            disk_.reset();
            MergeReport::Disk entry;
            entry.position = int(m - 1);
            entry.title = source.title;
            entry.sourceNID = source.nID;
            entry.sourceSerial = source.serial;
            entry.newNID = p.newNID;
            entry.newSerial = p.newSerial;
            entry.renumbered = p.renumbered;
            entry.rows = rows;
            disks_.push_back(std::move(entry));
            commitWhenDue();
        }
        commit();
        return true;
    }

    std::vector<SourceDisk> sourceDisks()
    {
        std::vector<SourceDisk> out;
        db::Statement s = source_.prepare(QStringLiteral("SELECT rowid, nID, SerialNO, Title FROM CDS ORDER BY nID, rowid"));
        while (s.step()) {
            SourceDisk d;
            d.rowid = s.integer(0);
            d.nID = integerOrNull(s, 1);
            d.serial = integerOrNull(s, 2);
            d.title = s.text(3);
            out.push_back(std::move(d));
        }
        return out;
    }

    // Whether the statement, with the value bound, gives a row. Prepared once:
    // these look-ups run for every disk.
    bool found(db::Statement& s, const char* sql, qint64 value)
    {
        if (!s.isValid())
            s = target_.prepare(QString::fromLatin1(sql));
        s.bind(1, value);
        const bool row = s.step();
        s.reset();
        return row;
    }

    // The target's highest disk number plus 1 (see Globals::GetNextDiskID).
    qint64 nextNumber()
    {
        if (!highest_.isValid())
            highest_ = target_.prepare(QStringLiteral("SELECT max(nID) FROM CDS"));
        highest_.step();
        const std::optional<qint64> highest = integerOrNull(highest_, 0);
        highest_.reset();
        // No number at all: an empty target, or disks without numbers, which the shared rule refuses.
        return highest ? *highest + 1 : Globals::GetNextDiskID();
    }

    // Whether a disk of the target has the serial number (a disk merged before
    // in this run too).
    bool serialTaken(const std::optional<qint64>& serial)
    {
        return serial && found(findSerial_, "SELECT 1 FROM CDS WHERE SerialNO = ?1 LIMIT 1", *serial);
    }

    // The target category of a disk: the one its source category was matched
    // with while the target has it, else the default category, which the
    // target gets again when it lacks it.
    qint64 categoryOf(const db::Statement& disk, int column)
    {
        const auto it = disk.isNull(column) ? categoryMap_.constEnd() : categoryMap_.constFind(disk.integer(column));
        const qint64 category = it != categoryMap_.constEnd() ? it.value() : schema::kDefaultCategory;
        if (found(findCategory_, "SELECT 1 FROM CATEGORIES WHERE CatID = ?1", category))
            return category;
        ensureDefaultCategory();
        return schema::kDefaultCategory;
    }
    void ensureDefaultCategory()
    {
        const QString added = schema::ensureDefaultCategory(target_);
        if (!added.isEmpty())
            defaultCategories_ << added;
    }

    // A cancel: what is complete is committed, the disk in hand is not.
    bool stop()
    {
        commit();
        return false;
    }

    db::Connection& target_;
    db::Connection& source_;
    MergeObserver& observer_;
    MergeReport& report_;

    std::optional<db::Transaction> batch_;
    std::optional<db::Transaction> disk_; // the disk in hand, inside the batch
    bool handedBack_ = false;              // release() put the disk in hand back
    std::optional<Error> releaseFailure_;  // release() could not commit
    QElapsedTimer batchClock_;
    // Added in the open batch; they enter the report when it is committed.
    QStringList categories_, defaultCategories_, loaners_;
    std::vector<MergeReport::Disk> disks_;
    db::Statement highest_, findSerial_, findCategory_;

    QHash<qint64, qint64> categoryMap_, loanerMap_; // source number -> target number
};

// --- the steps around the import -----------------------------------------------------

Answer box(const QString& text, Icon icon, QWidget* owner, Buttons buttons = Buttons::OK)
{
    return dialogs::msgBox(text, icon, buttons, QString(), owner);
}

// The schema version in the source's first DBINFO row (0 for a row without
// one); none when it has no row.
std::optional<qint64> sourceVersion(db::Connection& source)
{
    db::Statement s = source.prepare(QStringLiteral("SELECT * from DBInfo"));
    if (!s.step())
        return std::nullopt;
    if (!s.hasColumn(QStringLiteral("VERSION")))
        return 0;
    return s.integer(QStringLiteral("VERSION"));
}

void writeAndOpenLog(const QString& text, QWidget* owner)
{
    const QString path = MergeLogPath();
    // The new log replaces the old one in one step; nothing is deleted first.
    QLTModule::WriteBinaryFile(path, text);
    QLTModule::ShellExecuteVerb(path, QString(), owner, QString(), QString());
}

// The progress window, the main window disabled and other windows' input held
// back, from the opening of the source to the clean-up.
class MergeSession {
public:
    explicit MergeSession(QWidget* owner) : owner_(owner ? owner->window() : nullptr)
    {
        window_ = new frmImportData(owner_);
        if (owner_)
            owner_->setEnabled(false);
        window_->setEnabled(true);
        // Other windows would write into the catalogue between the merge's
        // steps, and a disk undone at a cancel would take their changes with it.
        block_.emplace(window_.data());
        window_->show();
        window_->FileCopier1[0]->UpdateDisplay(0, QStringLiteral("done"));
        window_->FileCopier1[1]->UpdateDisplay(0, QStringLiteral("done"));
    }
    ~MergeSession()
    {
        if (owner_)
            owner_->setEnabled(true);
        block_.reset();
        try {
            if (Globals::MainWindow.LoadListOfDisks)
                Globals::MainWindow.LoadListOfDisks();
            if (Globals::MainWindow.LoadDatabaseInfo)
                Globals::MainWindow.LoadDatabaseInfo();
            if (Globals::MainWindow.InitDrives)
                Globals::MainWindow.InitDrives(QString());
        } catch (const Error& e) {
            dialogs::errorBox(e.boxText(), QString(), owner_);
        }
        delete window_.data();
    }
    MergeSession(const MergeSession&) = delete;
    MergeSession& operator=(const MergeSession&) = delete;

    frmImportData& window() { return *window_; }

private:
    QPointer<QWidget> owner_;
    QPointer<frmImportData> window_;
    std::optional<InputBlock> block_;
};

void mergeDatabase(const QString& sourcePath, QWidget* owner, const MergeOptions& options)
{
    if (!Data::IsDatabaseOpen(true))
        return;
    if (Globals::IsDatabaseReadOnly()) {
        box(QStringLiteral("Database is write protected and cannot be modified!"), Icon::Exclamation, owner);
        return;
    }
    if (IsSameCatalogueFile(sourcePath, Globals::CurrentCatalogPath)) {
        dialogs::errorBox(QStringLiteral("You cannot merge a database with it self!"), QString(), owner);
        return;
    }
    Globals::MergeCancelled = false;
    // A catalogue of the Windows version is read from its conversion, which
    // lives as long as `opened`.
    OtherCatalogue opened = OpenMergeSource(sourcePath, owner);
    if (!opened.connection)
        return;
    db::Connection* source = opened.connection.get();

    MergeSession session(owner);
    MergeReport report;
    report.programVersion = options.programVersion;
    report.date = (options.now ? options.now() : QDateTime::currentDateTime()).date();
    report.targetPath = Globals::CurrentCatalogPath;
    report.sourcePath = sourcePath;
    std::optional<QString> log;
    try {
        // Its rows copied in the order of their serials, for a source that
        // holds them interleaved, go to a file, not into memory.
        source->keepTemporariesOnDisk(true);
        // One view of the source from the first query to the last.
        source->exec(QStringLiteral("BEGIN"));
        const std::optional<qint64> version = sourceVersion(*source);
        if (!version || *version < schema::kVersion) {
            box(!version ? QStringLiteral("Error!\nUnable to validate database version!")
                         : QStringLiteral("The database you are trying to import from has an invalid version. Please "
                                          "open it with Tarnell ")
                        + options.programVersion + QStringLiteral(" and answer YES to upgrade it!"),
                Icon::Exclamation, owner);
            log = QString();
        } else {
            const qint64 disks = countOf(*source, QStringLiteral("SELECT count(*) FROM CDS"));
            const qint64 categories = countOf(*source, QStringLiteral("SELECT count(*) FROM CATEGORIES"));
            const qint64 loaners = countOf(*source, QStringLiteral("SELECT count(*) FROM ADDRESSES"));
            const bool go = disks == 0
                || box(QStringLiteral("READY TO IMPORT:\n") + dashes(40) + QStringLiteral("\nMedias (discs):")
                           + QString::number(disks) + QStringLiteral("\nCategories:") + QString::number(categories)
                           + QStringLiteral("\nLoaners:") + QString::number(loaners) + QLatin1Char('\n') + dashes(40)
                           + QStringLiteral("\n\nDo you want to continue?"),
                       Icon::Question, owner, Buttons::OKCancel)
                    == Answer::OK;
            if (go) {
                report.stage = Stage::Header;
                RunMergeImport(*source, session.window(), report);
                log = BuildMergeLog(report);
            }
        }
    } catch (const Error& e) {
        dialogs::errorBox(e.boxText(), QString(), owner);
        // The log still tells what was merged before the failure.
        if (report.stage != Stage::None)
            log = BuildMergeLog(report);
    }
    if (log) {
        try {
            writeAndOpenLog(*log, owner);
        } catch (const Error& e) {
            dialogs::errorBox(e.boxText(), QString(), owner);
        }
    }
}

// Commands run from menu slots: nothing may escape them.
template <typename F>
void guarded(QWidget* owner, F&& command)
{
    try {
        command();
    } catch (const Error& e) {
        dialogs::errorBox(e.boxText(), QString(), owner);
    } catch (const std::exception& e) {
        dialogs::errorBox(QString::fromLocal8Bit(e.what()), QString(), owner);
    }
}

} // namespace

// --- rules -------------------------------------------------------------------------------

PlannedDisk PlanDisk(const SourceDisk& disk, qint64 number, bool serialTaken)
{
    if (number > std::numeric_limits<qint32>::max())
        throw Error(6, QStringLiteral("Overflow"));
    PlannedDisk p;
    p.source = disk;
    p.newNID = qint32(number);
    // A serial of fewer than 5 characters is a disk number (or -1), not a volume's.
    const bool keep = disk.serial && !serialTaken && QString::number(*disk.serial).size() >= 5;
    p.newSerial = keep ? *disk.serial : number;
    p.renumbered = !keep;
    return p;
}

QString BuildMergeLog(const MergeReport& r)
{
    if (r.stage == Stage::None)
        return {};
    QString log;
    const auto line = [&](const QString& text) {
        log += text;
        log += kCrLf;
    };
    const auto section = [&](const QString& heading) {
        line(QString());
        line(QString());
        line(heading);
        line(dashes(57));
    };
    line(QStringLiteral("Tarnell Version ") + r.programVersion);
    line(dashes(57));
    line(QStringLiteral("DATA IMPORT MODULE"));
    line(QStringLiteral("STATUS REPORT"));
    line(QStringLiteral("DATE: ") + QLocale().toString(r.date, QLocale::LongFormat));
    line(dashes(57));
    line(QStringLiteral("Trying to merge ") + quoted(r.targetPath) + QStringLiteral(" with ") + quoted(r.sourcePath));
    line(QStringLiteral("Checking source database password...OK!"));
    line(QStringLiteral("Checking source database version...OK!"));
    line(QStringLiteral("Starting import-engine...."));
    if (r.stage >= Stage::Categories) {
        section(QStringLiteral("IMPORTED CATEGORIES:"));
        for (const QString& name : r.categories)
            line(name);
        for (const QString& name : r.defaultCategories)
            line(name + QStringLiteral(" - ID:%1, the default category this catalogue lacked").arg(schema::kDefaultCategory));
    }
    if (r.stage >= Stage::Loaners) {
        section(QStringLiteral("IMPORTED LOANERS:"));
        for (const QString& name : r.loaners)
            line(name);
    }
    std::vector<const MergeReport::Disk*> disks;
    for (const MergeReport::Disk& d : r.disks)
        disks.push_back(&d);
    std::stable_sort(disks.begin(), disks.end(), [](auto* a, auto* b) { return a->position < b->position; });
    if (r.stage >= Stage::Disks) {
        section(QStringLiteral("IMPORTED DISKS:"));
        for (const MergeReport::Disk* d : disks) {
            line(d->title + QStringLiteral(" - From ID:") + numberText(d->sourceNID) + QStringLiteral(" to ID:")
                 + QString::number(d->newNID) + QStringLiteral(" - From SERIAL:") + numberText(d->sourceSerial)
                 + QStringLiteral(" to SERIAL:") + QString::number(d->newSerial));
        }
        section(QStringLiteral("IMPORTED PATHS/TRACKINFO:"));
        for (const MergeReport::Disk* d : disks) {
            line(QStringLiteral("DISK SERIAL : ") + QString::number(d->newSerial) + QStringLiteral(", ")
                 + QString::number(d->rows) + QStringLiteral(" files/paths/trackinfo(s)."));
        }
    }
    if (r.stage == Stage::Done) {
        line(QString());
        line(QString());
        line(QStringLiteral("Data Import Engine terminated after successfull import..."));
        line(quoted(r.targetPath) + QStringLiteral(" successfully merged with ") + quoted(r.sourcePath));
        line(QString());
        const auto changed = std::count_if(disks.begin(), disks.end(), [](const MergeReport::Disk* d) {
            return d->sourceSerial != std::optional<qint64>(d->newSerial);
        });
        if (changed > 0) {
            line(QString::number(changed)
                 + QStringLiteral(" disc's had dublicate serial numbers, and has been translated to virtual serial "
                                  "numbers."));
            line(QStringLiteral("The following disc's has been asigned a new serial number:"));
            line(dashes(58));
            for (const MergeReport::Disk* d : disks) {
                if (d->renumbered) {
                    line(QStringLiteral("FROM SN:") + numberText(d->sourceSerial) + QStringLiteral(" - TO SN:")
                         + QString::number(d->newSerial) + QStringLiteral(" (") + d->title + QStringLiteral(") ID:")
                         + QString::number(d->newNID));
                }
            }
        }
    }
    return log;
}

qint16 MergePercent(qint64 position, qint64 total)
{
    if (total <= 0)
        return 0;
    const qint64 v = controls::nearest(100.0 / double(total) * double(position));
    return qint16(std::clamp<qint64>(v, 0, 100));
}

bool RunMergeImport(db::Connection& source, MergeObserver& observer, MergeReport& report)
{
    if (!Globals::CatalogConnection || !Globals::CatalogConnection->isOpen())
        throw Error(db::kEngineError, QStringLiteral("The connection is not open."));
    // The program asked to end stops the merge as Cancel does.
    const programend::CancelOnEnd onEnd([] { Globals::MergeCancelled = true; });
    return ImportRun(source, observer, report).run();
}

// --- the source ------------------------------------------------------------------------

OtherCatalogue OpenMergeSource(const QString& path, QWidget* owner)
{
    // The masked input box asks, and says "Not a valid password!" after each
    // answer that does not fit; other failures are told once as errors.
    OtherCataloguePrompts prompts;
    prompts.askPassword = [owner](const Error* refused) -> std::optional<QString> {
        if (refused)
            box(QStringLiteral("Not a valid password!"), Icon::Exclamation, owner);
        QLTModule::MaskInputBox(owner, QStringLiteral("Password"), QStringLiteral("*"));
        const QString answer =
            dialogs::inputBox(QStringLiteral("Enter database password:"), QStringLiteral("Password"), QString(), owner);
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    };
    prompts.tellFailure = [owner](const Error& e) { dialogs::errorBox(e.boxText(), QString(), owner); };
    return openOtherCatalogue(path, owner, prompts);
}

// --- commands ----------------------------------------------------------------------------

QString MergeLogPath() { return QLTModule::UserDataPath() + QStringLiteral("import.log"); }

void MergeDatabase(const QString& sourcePath, QWidget* owner, const MergeOptions& options)
{
    guarded(owner, [&] { mergeDatabase(sourcePath, owner, options); });
}

void mnuMerge_Click(QWidget* owner, const MergeOptions& options)
{
    guarded(owner, [&] {
        if (box(QStringLiteral("WARNING!\nImporting data could corrupt your database.\nYou should always make a backup "
                               "of your database, before importing data to it!\n\nDo you want to continue?"),
                Icon::Exclamation, owner, Buttons::OKCancel)
            != Answer::OK)
            return;
        int filterIndex = 1;
        const QString path = QLTModule::ShowFileDialog(QStringLiteral("Tarnell Database (.kvr)|*.kvr"), owner,
                                                       Globals::LastDir, QStringLiteral("Open database to merge with:"),
                                                       0, false, filterIndex, QString());
        if (path.isEmpty())
            return;
        Globals::LastDir = QLTModule::GetFolderPart(path);
        mergeDatabase(path, owner, options);
    });
}

void mnuShowMergeLog_Click(QWidget* owner)
{
    guarded(owner, [&] {
        const QString path = MergeLogPath();
        if (QLTModule::FileExists(path))
            QLTModule::ShellExecuteVerb(path, QLTModule::UserDataPath(), owner, QString(), QString());
        else
            box(QStringLiteral("There is no import log."), Icon::Exclamation, owner);
    });
}

} // namespace tarnell::catalogue
