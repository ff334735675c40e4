#include "app/scanning/diskinfo.h"

#include "platform/db/database.h"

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
        return {};
    }
}

QList<Category> listCategories(db::Connection& c)
{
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
        if (list[i].id == catId)
            row = i;
    }
    return row;
}

std::optional<qint32> findCategory(db::Connection& c, const QString& name)
{
    Statement s =
        c.prepare(QStringLiteral("SELECT CatID FROM Categories WHERE Category = ? COLLATE NOCASE ORDER BY CatID"));
    s.bind(1, name);
    if (!s.step())
        return std::nullopt;
    return qint32(s.integer(0));
}

qint32 addCategory(db::Connection& c, const QString& name)
{
    c.prepare(QStringLiteral("INSERT INTO Categories (Category) VALUES (?)")).bindAll(name).run();
    return qint32(c.lastInsertRowId());
}

bool saveDisk(db::Connection& c, qint32 serial, const QString& title, const QString& description, qint32 catId)
{
    const DiskRecord r = readDisk(c, serial);
    if (!r.found)
        return false;
    c.prepare(QStringLiteral("UPDATE CDS SET Title = ?, Description = ?, CatID = ? WHERE ID = ?"))
        .bindAll(title, description, catId, r.rowId)
        .run();
    return true;
}

QString withCrLf(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out;
}

QString AutoTrim(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    return QStringLiteral("...") + text.right(std::max(0, maxLength - 3));
}

} // namespace tarnell::scanning::diskinfo
