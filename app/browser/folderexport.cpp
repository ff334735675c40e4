#include "app/browser/folderexport.h"

#include "app/toolkit/qltmodule.h"
#include "platform/db/database.h"

#include <vector>

namespace tarnell::browser::folderexport {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

DateValue dayZeroWhenNull(const QString& stored)
{
    DateValue v = DisplayText::dateFromStored(stored);
    if (!v.isValid())
        v = {QDate(1899, 12, 30), QTime(0, 0)};
    return v;
}

struct FolderEntry {
    QString path;
    qint32 rootId = 0;
    qint32 parentId = 0;
    bool hasChilds = false;
};

// The folder rootID, or the children of orWhereParentID, each statement served
// by an index on all its terms (kind: as kindColumn gives it). Children are
// found by serial, kind and parent and then sorted; the "+" keeps the engine
// from walking every row of the disk in folder-number order instead.
std::vector<FolderEntry> folderRows(db::Connection& c, qint32 serial, qint32 rootID, qint32 orWhereParentID,
                                    const QString& kind)
{
    db::Statement s = c.prepare(
        orWhereParentID < 0
            ? QStringLiteral("SELECT Path, RootID, ParentID, HasChilds FROM PATHS WHERE SerialNO = ? AND RootID = ? "
                             "AND ")
                + kind + QStringLiteral(" = -1 ORDER BY Path COLLATE JET_NOCASE")
            : QStringLiteral("SELECT Path, RootID, ParentID, HasChilds FROM PATHS WHERE SerialNO = ? AND ParentID = ? "
                             "AND ISFolder = -1 ORDER BY +RootID, Path COLLATE JET_NOCASE"));
    s.bindAll(serial, orWhereParentID < 0 ? rootID : orWhereParentID);
    std::vector<FolderEntry> out;
    while (s.step())
        out.push_back({s.text(0), qint32(s.integer(1)), qint32(s.integer(2)), s.boolean(3)});
    return out;
}

QString folderName(const QString& path)
{
    return path == QLatin1String("\\") ? path : GetLastFolder(path);
}

double totalOf(const Files& files)
{
    double total = 0;
    for (int i = 0; i < files.Count(); ++i)
        total += files.file(i).Size;
    return total;
}

QString headerText(const Header& h)
{
    return QStringLiteral("Tarnell Folder Export View") + kCrLf + QStringLiteral("Generated ") + h.generated + kCrLf
        + kCrLf + QStringLiteral("Title: ") + h.title + kCrLf + QStringLiteral("Serial Number: ")
        + QString::number(h.serial) + kCrLf + QStringLiteral("Disk ID: ") + QString::number(h.number) + kCrLf
        + QString(90, QLatin1Char('-')) + kCrLf + kCrLf;
}

// GetListOfFiles with the kind column known. Throws FilesReadError.
Files filesOfFolder(db::Connection& c, qint32 serial, qint32 rootID, const QString& kind)
{
    try {
        db::Statement s = c.prepare(QStringLiteral(
            "SELECT Filename, Path, FileVersion, TRACKINFO, SIZE, CreatedDate, ModifiedDate FROM PATHS "
            "WHERE SerialNO = ? AND RootID = ? AND ") + kind + QStringLiteral(" = 0 ORDER BY Filename COLLATE JET_NOCASE"));
        s.bindAll(serial, rootID);
        Files files;
        while (s.step())
            files.Add(s.text(0), s.text(1), s.text(2), s.real(4), dayZeroWhenNull(s.text(5)),
                      dayZeroWhenNull(s.text(6)), QString(), s.text(3));
        return files;
    } catch (const Error& e) {
        throw FilesReadError(e);
    }
}

} // namespace

void Files::Add(const QString& filename, const QString& path, const QString& fileVersion, double size,
                const DateValue& createdDate, const DateValue& modifiedDate, const QString& note,
                const QString& trackInfo)
{
    items_.append(File{filename, path, fileVersion, size, createdDate, modifiedDate, note, trackInfo});
}

void Folders::Add(qint32 serialNo, const QString& path, qint32 rootId, qint32 parentId, Files files,
                  const QVariant& extraData)
{
    items_.append(Folder{serialNo, path, rootId, parentId, std::move(files), extraData});
}

QString makeFat32Legal(QString name)
{
    const std::pair<QChar, QChar> swaps[] = {
        {QLatin1Char('"'), QLatin1Char('\'')}, {QLatin1Char('\\'), QLatin1Char('.')},
        {QLatin1Char('/'), QLatin1Char('.')},  {QLatin1Char('*'), QLatin1Char('.')},
        {QLatin1Char('?'), QChar(0x00BF)},     {QLatin1Char('<'), QLatin1Char('.')},
        {QLatin1Char('>'), QLatin1Char('.')},  {QLatin1Char('|'), QLatin1Char('.')},
    };
    for (const auto& [from, to] : swaps)
        name.replace(from, to);
    return name;
}

void GetListOfFolders(db::Connection& c, qint32 serial, qint32 rootID, qint32 orWhereParentID, int depth,
                      Folders& out, const Busy& busy)
{
    struct Level {
        std::vector<FolderEntry> rows;
        size_t next = 0;
        int depth = 0;
    };
    QSet<qint32> seen;
    const QString kind = kindColumn(c);
    std::vector<Level> stack;
    stack.push_back({folderRows(c, serial, rootID, orWhereParentID, kind), 0, depth});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.rows.size()) {
            stack.pop_back();
            continue;
        }
        const FolderEntry row = level.rows[level.next++];
        const int d = level.depth;
        if (seen.contains(row.rootId))
            continue;
        seen.insert(row.rootId);
        if (busy)
            busy();
        out.Add(serial, row.path, row.rootId, row.parentId, filesOfFolder(c, serial, row.rootId, kind), d);
        if (row.hasChilds)
            stack.push_back({folderRows(c, serial, -1, row.rootId, kind), 0, d + 1});
    }
}

Files GetListOfFiles(db::Connection& c, qint32 serial, qint32 rootID)
{
    QString kind;
    try {
        kind = kindColumn(c);
    } catch (const Error& e) {
        throw FilesReadError(e);
    }
    return filesOfFolder(c, serial, rootID, kind);
}

QString MakeTextTree(const Folders& folders, const Header& header, const Busy& busy)
{
    QString out = headerText(header);
    for (int i = 0; i < folders.Count(); ++i) {
        if (busy)
            busy();
        const Folder& f = folders.folder(i);
        const QString indent(4 * f.ExtraData.toInt(), QLatin1Char(' '));
        out += indent + QLatin1Char('[') + folderName(f.Path) + QStringLiteral("] (")
            + QLTModule::FormatBytes(totalOf(f.files)) + QLatin1Char(')') + kCrLf;
        for (int j = 0; j < f.files.Count(); ++j) {
            const File& file = f.files.file(j);
            out += indent + QStringLiteral("    ")
                + (file.TrackInfo.isEmpty() ? QLatin1Char('"') + file.Filename + QLatin1Char('"') : file.TrackInfo)
                + kCrLf;
        }
    }
    return out;
}

QString MakeDosDirText(const Folders& folders, const Header& header, const Busy& busy)
{
    QString out = headerText(header);
    for (int i = 0; i < folders.Count(); ++i) {
        if (busy)
            busy();
        const Folder& f = folders.folder(i);
        out += QStringLiteral("Directory of [") + f.Path + QLatin1Char(']') + kCrLf + kCrLf;
        qsizetype widest = 0;
        for (int j = 0; j < f.files.Count(); ++j)
            widest = std::max(widest, f.files.file(j).Filename.size());
        for (int j = 0; j < f.files.Count(); ++j) {
            const File& file = f.files.file(j);
            if (!file.TrackInfo.isEmpty()) {
                out += QStringLiteral("    ") + file.TrackInfo + kCrLf;
                continue;
            }
            out += QStringLiteral("    \"") + file.Filename + QLatin1Char('"')
                + QString(widest - file.Filename.size() + 2, QLatin1Char(' ')) + QStringLiteral(" | ")
                + DisplayText::shortDate(file.ModifiedDate.date) + QLatin1Char(' ')
                + file.ModifiedDate.time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" | ")
                + QLTModule::FormatBytes(file.Size);
            if (!file.FileVersion.isEmpty())
                out += QStringLiteral(" | ") + file.FileVersion;
            out += kCrLf;
        }
        out += kCrLf + QLTModule::FormatBytes(totalOf(f.files)) + QStringLiteral(" total.") + kCrLf + kCrLf;
    }
    return out;
}

} // namespace tarnell::browser::folderexport
