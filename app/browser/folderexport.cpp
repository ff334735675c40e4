/*
 * Reads a disk's folder and file rows from PATHS and turns them into one of two text layouts,
 * handed piece by piece to a sink or gathered into a file that is put in place last. Both layouts
 * run through exportTree, which writes the header and then, for each folder that walk hands it,
 * reads the totals, opens the folder, prints its files and closes it. One Queries and one Progress
 * are shared by a whole export, so the statements are reused and the row count runs on from folder
 * to folder. Failures are sorted by where they arise: reading files gives FilesReadError, the sink
 * gives WriteError, and reading the folders themselves passes on the plain Error.
 */
#include "app/browser/folderexport.h"

#include "app/toolkit/qltmodule.h"
#include "platform/core/fileio.h"
#include "platform/db/database.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include <vector>

namespace tarnell::browser::folderexport {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A stored text that gives no valid date becomes 30 December 1899, 00:00, so the layouts have a
// date to print for each file.
DateValue dayZeroWhenNull(const QString& stored)
{
    DateValue v = DisplayText::dateFromStored(stored);
    if (!v.isValid())
        v = {QDate(1899, 12, 30), QTime(0, 0)};
    return v;
}

// A folder row copied out of its statement, so it outlives that statement's next reset. hasChilds
// decides whether walk asks for the folder's children at all.
struct FolderEntry {
    QString path;
    qint32 rootId = 0;
    qint32 parentId = 0;
    bool hasChilds = false;
};

// The export's statements, each prepared once for all the folders (kind: as
// kindColumn gives it).
struct Queries {
    Queries(db::Connection& connection, QString kindColumn) : c(connection), kind(std::move(kindColumn)) {}

    db::Connection& c;
    QString kind;
    // Each slot stays empty until its first use. The four are apart because a folder's files are
    // still being stepped while other work goes on, and resetting a shared statement would lose
    // that place.
    std::optional<db::Statement> folder, children, totals, files;

    // The sql counts only on a slot's first call; later calls reset the statement and ignore the
    // text. A slot must therefore be given the same text each time, with the changing values bound
    // as parameters.
    db::Statement& use(std::optional<db::Statement>& s, const QString& sql)
    {
        if (s)
            s->reset();
        else
            s.emplace(c.prepare(sql));
        return *s;
    }
};

// The folder rootID, or the children of orWhereParentID, each statement served
// by an index on all its terms. Children are found by serial, kind and parent
// and then sorted; the "+" keeps the engine from walking every row of the disk
// in folder-number order instead.
std::vector<FolderEntry> folderRows(Queries& q, qint32 serial, qint32 rootID, qint32 orWhereParentID)
{
    // A parent of 0 or more selects the children; below 0 the folder itself is looked up by
    // rootID. The number not in use is ignored, which is why walk can pass -1 for it.
    db::Statement& s = orWhereParentID < 0
        ? q.use(q.folder, QStringLiteral("SELECT Path, RootID, ParentID, HasChilds FROM PATHS WHERE SerialNO = ? AND "
                                         "RootID = ? AND ")
                              + q.kind + QStringLiteral(" = -1 ORDER BY Path COLLATE JET_NOCASE"))
        : q.use(q.children, QStringLiteral("SELECT Path, RootID, ParentID, HasChilds FROM PATHS WHERE SerialNO = ? AND "
                                           "ParentID = ? AND ISFolder = -1 ORDER BY +RootID, Path COLLATE JET_NOCASE"));
    s.bindAll(serial, orWhereParentID < 0 ? rootID : orWhereParentID);
    std::vector<FolderEntry> out;
    // All rows are taken before returning, because the next level of the walk resets this same
    // children statement.
    while (s.step())
        out.push_back({s.text(0), qint32(s.integer(1)), qint32(s.integer(2)), s.boolean(3)});
    return out;
}

QString folderName(const QString& path)
{
    // The root's path is the separator alone and has no last part to take, so it stands as its own
    // name.
    return path == QLatin1String("\\") ? path : GetLastFolder(path);
}

QString headerText(const Header& h)
{
    return QStringLiteral("Tarnell Folder Export View") + kCrLf + QStringLiteral("Generated ") + h.generated + kCrLf
        + kCrLf + QStringLiteral("Title: ") + h.title + kCrLf + QStringLiteral("Serial Number: ")
        + QString::number(h.serial) + kCrLf + QStringLiteral("Disk ID: ") + QString::number(h.number) + kCrLf
        + QString(90, QLatin1Char('-')) + kCrLf + kCrLf;
}

// The rows done, told to busy before each folder and every 256 files (and
// every 256 rows a folder's totals read).
struct Progress {
    const Busy& busy;
    qint64 done = 0;
    quint32 read = 0;
    // Reports the rows finished before this one, then counts it. The very first folder gives
    // busy(0); a file reached with 256 rows done gives busy(256), while one reached with 257 is
    // counted in silence.
    void row(bool folder)
    {
        if (busy && (folder || (done & 255) == 0))
            busy(done);
        ++done;
    }
    // Keeps busy called during the totals pass without moving done, since the same files are
    // counted later when they are written. The read counter is not reset between folders, so many
    // small folders also add up to a call.
    void tick()
    {
        if (busy && (++read & 255) == 0)
            busy(done);
    }
};

// The files of one folder in name order, one at a time. Throws FilesReadError
// for a failure of the reading, and passes on what visit throws.
void eachFile(Queries& q, qint32 serial, qint32 rootID, const std::function<void(const File&)>& visit,
              Progress* progress)
{
    // Wraps only the database work, so an Error from visit or from busy is not mistaken for a
    // failed read. The decltype(auto) return lets the statement come back as a reference.
    const auto read = [&](auto&& step) -> decltype(auto) {
        try {
            return step();
        } catch (const Error& e) {
            throw FilesReadError(e);
        }
    };
    db::Statement& s = read([&]() -> db::Statement& {
        db::Statement& files = q.use(q.files, QStringLiteral("SELECT Filename, Path, FileVersion, TRACKINFO, SIZE, "
                                                             "CreatedDate, ModifiedDate FROM PATHS WHERE SerialNO = ? "
                                                             "AND RootID = ? AND ")
                                                  + q.kind + QStringLiteral(" = 0 ORDER BY Filename COLLATE JET_NOCASE"));
        files.bindAll(serial, rootID);
        return files;
    });
    // One File is refilled for each row, so visit must copy whatever it wants to keep after it
    // returns.
    File file;
    while (read([&] { return s.step(); })) {
        read([&] {
            file.Filename = s.text(0);
            file.Path = s.text(1);
            file.FileVersion = s.text(2);
            file.TrackInfo = s.text(3);
            file.Size = s.real(4);
            file.CreatedDate = dayZeroWhenNull(s.text(5));
            file.ModifiedDate = dayZeroWhenNull(s.text(6));
            return 0;
        });
        if (progress)
            progress->row(false);
        // Called while the files statement is still in mid-step: visit must not start another
        // eachFile on the same Queries, which would reset it.
        visit(file);
    }
}

// What a folder's first line needs before its files are written: the sum of
// their sizes and the longest name, tracks included (in the order the engine
// finds them: the sizes are whole numbers of bytes). Throws FilesReadError.
struct Totals {
    double size = 0;
    qsizetype widest = 0;
};
// A text column's length as the program counts a text's characters (QString's
// units), without making the text when it is ASCII.
qsizetype lengthOf(const db::Statement& s, int column)
{
    // The text is asked for before its byte count, since SQLite may convert the value to UTF-8 on
    // that call and the count must belong to the converted text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), column));
    const int n = sqlite3_column_bytes(s.handle(), column);
    if (!p)
        return 0;
    // With no byte above 127, bytes and QString units are equal in number. Otherwise they differ:
    // "Café.txt" is 9 bytes in UTF-8 but 8 units, and padding by bytes would put the columns out
    // of line.
    if (std::all_of(p, p + n, [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }))
        return n;
    return QString::fromUtf8(p, n).size();
}

// Reads the folder's files once ahead of eachFile, so the size in the heading and the column width
// are known without holding the names in memory.
Totals totalsOf(Queries& q, qint32 serial, qint32 rootID, Progress& progress)
{
    Totals t;
    try {
        db::Statement& s = q.use(q.totals, QStringLiteral("SELECT Filename, SIZE FROM PATHS WHERE SerialNO = ? AND "
                                                          "RootID = ? AND ")
                                               + q.kind + QStringLiteral(" = 0"));
        s.bindAll(serial, rootID);
        while (s.step()) {
            t.size += s.real(1);
            t.widest = std::max(t.widest, lengthOf(s, 0));
            progress.tick();
        }
    } catch (const Error& e) {
        throw FilesReadError(e);
    }
    return t;
}

// Goes depth first with a stack of sibling lists: if A and B are siblings and C lies in A, visit
// sees A, C, B. The depth given belongs to the starting rows, and each level below adds one.
void walk(Queries& q, qint32 serial, qint32 rootID, qint32 orWhereParentID, int depth,
          const std::function<void(const Folder&)>& visit, Progress* progress)
{
    struct Level {
        std::vector<FolderEntry> rows;
        size_t next = 0;
        int depth = 0;
    };
    QSet<qint32> seen;
    std::vector<Level> stack;
    stack.push_back({folderRows(q, serial, rootID, orWhereParentID), 0, depth});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.rows.size()) {
            stack.pop_back();
            continue;
        }
        // The row and its depth are copied, because the push_back below may move the stack's
        // levels and leave the reference level dangling. next moves on first, so the walk resumes
        // at the following sibling.
        const FolderEntry row = level.rows[level.next++];
        const int d = level.depth;
        // Marked when visited rather than when queued, so a parent loop such as 5 to 7 to 5 ends
        // at the second 5, with neither its files nor its children read again.
        if (seen.contains(row.rootId))
            continue;
        seen.insert(row.rootId);
        if (progress)
            progress->row(true);
        visit(Folder{serial, row.path, row.rootId, row.parentId, d});
        // The children are read only after visit has returned, so a folder's own files come before
        // its sub-folders in the text.
        if (row.hasChilds)
            stack.push_back({folderRows(q, serial, -1, row.rootId), 0, d + 1});
    }
}

// The sink, its failures told apart from the reading's.
void write(const Sink& out, const QString& text)
{
    // Turning the sink's Error into WriteError here keeps it distinct even though it then travels
    // up through the reading code.
    try {
        out(text);
    } catch (const Error& e) {
        throw WriteError(e);
    }
}

// Either layout: the header, then per folder its lines around its files'.
void exportTree(db::Connection& c, qint32 serial, qint32 rootID, const Header& header, const Sink& out,
                const Busy& busy, const std::function<void(const Folder&, const Totals&)>& folderStart,
                const std::function<void(const Folder&, const Totals&, const File&)>& fileLine,
                const std::function<void(const Folder&, const Totals&)>& folderEnd)
{
    // Goes out before the catalogue is queried, so a failing sink shows itself before any folder
    // is read.
    write(out, headerText(header));
    Queries q(c, kindColumn(c));
    Progress progress{busy};
    walk(q, serial, rootID, -1, 0,
         [&](const Folder& f) {
             const Totals totals = totalsOf(q, serial, f.RootID, progress);
             folderStart(f, totals);
             eachFile(q, serial, f.RootID, [&](const File& file) { fileLine(f, totals, file); }, &progress);
             folderEnd(f, totals);
         },
         &progress);
}

} // namespace

QString makeFat32Legal(QString name)
{
    const std::pair<QChar, QChar> swaps[] = {
        {QLatin1Char('"'), QLatin1Char('\'')}, {QLatin1Char('\\'), QLatin1Char('.')},
        {QLatin1Char('/'), QLatin1Char('.')},  {QLatin1Char('*'), QLatin1Char('.')},
        {QLatin1Char('?'), QChar(0x00BF)},     {QLatin1Char('<'), QLatin1Char('.')},
        {QLatin1Char('>'), QLatin1Char('.')},  {QLatin1Char('|'), QLatin1Char('.')},
    };
    // None of the replacements is itself a character to be replaced, so the order of the swaps
    // does not matter: A/B "x"? becomes A.B 'x'¿.
    for (const auto& [from, to] : swaps)
        name.replace(from, to);
    return name;
}

void GetListOfFolders(db::Connection& c, qint32 serial, qint32 rootID, qint32 orWhereParentID, int depth,
                      const std::function<void(const Folder&)>& visit, const Busy& busy)
{
    Progress progress{busy};
    Queries q(c, kindColumn(c));
    walk(q, serial, rootID, orWhereParentID, depth, visit, &progress);
}

void GetListOfFiles(db::Connection& c, qint32 serial, qint32 rootID, const std::function<void(const File&)>& visit,
                    const Busy& busy)
{
    QString kind;
    // Finding the kind column is part of reading the files for this caller, so its failure is
    // given the same type as the others.
    try {
        kind = kindColumn(c);
    } catch (const Error& e) {
        throw FilesReadError(e);
    }
    Progress progress{busy};
    Queries q(c, kind);
    eachFile(q, serial, rootID, visit, &progress);
}

void MakeTextTree(db::Connection& c, qint32 serial, qint32 rootID, const Header& header, const Sink& out,
                  const Busy& busy)
{
    // Four spaces for each level: a folder at depth 2 is indented by 8 and its files by 12, level
    // with the sub-folders that follow them.
    const auto indentOf = [](const Folder& f) { return QString(4 * f.ExtraData.toInt(), QLatin1Char(' ')); };
    exportTree(
        c, serial, rootID, header, out, busy,
        [&](const Folder& f, const Totals& t) {
            write(out, indentOf(f) + QLatin1Char('[') + folderName(f.Path) + QStringLiteral("] (")
                           + QLTModule::FormatBytes(t.size) + QLatin1Char(')') + kCrLf);
        },
        [&](const Folder& f, const Totals&, const File& file) {
            write(out, indentOf(f) + QStringLiteral("    ")
                           + (file.TrackInfo.isEmpty() ? QLatin1Char('"') + file.Filename + QLatin1Char('"')
                                                       : file.TrackInfo)
                           + kCrLf);
        },
        [](const Folder&, const Totals&) {});
}

void MakeDosDirText(db::Connection& c, qint32 serial, qint32 rootID, const Header& header, const Sink& out,
                    const Busy& busy)
{
    exportTree(
        c, serial, rootID, header, out, busy,
        [&](const Folder& f, const Totals&) {
            write(out, QStringLiteral("Directory of [") + f.Path + QLatin1Char(']') + kCrLf + kCrLf);
        },
        [&](const Folder&, const Totals& t, const File& file) {
            if (!file.TrackInfo.isEmpty()) {
                write(out, QStringLiteral("    ") + file.TrackInfo + kCrLf);
                return;
            }
            // Pads to the folder's widest name plus two. With a widest name of 12 units, one of 8
            // gets 6 spaces and the widest gets 2, so the bars line up within a folder but not
            // between folders.
            QString line = QStringLiteral("    \"") + file.Filename + QLatin1Char('"')
                + QString(t.widest - file.Filename.size() + 2, QLatin1Char(' ')) + QStringLiteral(" | ")
                + DisplayText::shortDate(file.ModifiedDate.date) + QLatin1Char(' ')
                + file.ModifiedDate.time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" | ")
                + QLTModule::FormatBytes(file.Size);
            if (!file.FileVersion.isEmpty())
                line += QStringLiteral(" | ") + file.FileVersion;
            write(out, line + kCrLf);
        },
        [&](const Folder&, const Totals& t) {
            write(out, kCrLf + QLTModule::FormatBytes(t.size) + QStringLiteral(" total.") + kCrLf + kCrLf);
        });
}

void ExportToFile(db::Connection& c, qint32 serial, qint32 rootID, bool detailed, const Header& header,
                  const QString& path, const Busy& busy, const std::function<void()>& beforeCommit)
{
    // WriteError derives from Error, so it must be caught first to pass through unchanged; any
    // other Error from the file is wrapped.
    const auto writing = [](auto&& f) {
        try {
            f();
        } catch (const WriteError&) {
            throw;
        } catch (const Error& e) {
            throw WriteError(e);
        }
    };
    std::optional<fileio::Replacement> file;
    writing([&] { file.emplace(path); });
    // A folder of very many files is sorted in files, not in memory.
    struct OnDisk {
        db::Connection& c;
        explicit OnDisk(db::Connection& connection) : c(connection) { c.keepTemporariesOnDisk(true); }
        // Runs however the export ends, a stop by busy included. A destructor may not let an
        // exception out, as that would end the program, hence the catch.
        ~OnDisk()
        {
            try {
                c.keepTemporariesOnDisk(false);
            } catch (const Error&) {
                // it stays on disk, which costs only speed
            }
        }
    } onDisk(c);
    // Written a megabyte at a time.
    QByteArray pending;
    const Sink out = [&](const QString& text) {
        pending += text.toUtf8();
        // Tested after the text is added, so a block may run somewhat over 1048576 bytes. An Error
        // from the file becomes a WriteError in write.
        if (pending.size() >= (1 << 20)) {
            file->write(pending);
            pending.clear();
        }
    };
    if (detailed)
        MakeDosDirText(c, serial, rootID, header, out, busy);
    else
        MakeTextTree(c, serial, rootID, header, out, busy);
    // Whatever is left below the megabyte is still in pending, so this must come before the commit
    // or the end of the text would be lost.
    writing([&] { file->write(pending); });
    // Left outside writing, so what the callback throws reaches the caller with its own type, and
    // the commit is not reached.
    if (beforeCommit)
        beforeCommit();
    writing([&] { file->commit(); });
}

qint64 RowsBelow(db::Connection& c, qint32 serial, const QString& folderPath)
{
    // The whole disk through its index alone; a folder below the root by the
    // start of the paths.
    db::Statement s = c.prepare(folderPath == QLatin1String("\\")
                                    ? QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO = ?1")
                                    : QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO = ?1 AND "
                                                     "substr(Path, 1, length(?2)) = ?2 COLLATE BINARY"));
    s.bind(1, serial);
    // The whole-disk statement has no second parameter, so the path is bound only for the other
    // one.
    if (folderPath != QLatin1String("\\"))
        s.bind(2, folderPath);
    return s.step() ? s.integer(0) : 0;
}

} // namespace tarnell::browser::folderexport
