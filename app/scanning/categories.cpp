/*
 * Checks, stores and imports category names, with each row addressed by its CatID. Both name
 * checks return the first problem they find and write nothing. The import passes every name
 * through the check for new names, adds those that pass and tallies the rest, and the report turns
 * that tally into texts. No function here opens a transaction, so a check and the write after it
 * are one unit only inside a transaction of the caller.
 */
#include "app/scanning/categories.h"

#include "app/catalogue/globals.h"
#include "platform/db/database.h"
#include "platform/db/jetfunctions.h"

namespace tarnell::scanning::categories {

using db::Statement;

namespace {

// Nothing but white space (or nothing at all): no name for a category.
bool isBlank(const QString& name) { return name.trimmed().isEmpty(); }

} // namespace

QString tooLongText() { return QStringLiteral("Category too long!"); }

NameProblem checkNewName(db::Connection& c, const QString& name)
{
    if (Globals::IsCategoryTooLong(name))
        return NameProblem::TooLong;
    if (isBlank(name))
        return NameProblem::Empty;
    if (Globals::CategoryExists(c, name))
        return NameProblem::Exists;
    return NameProblem::None;
}

NameProblem checkRename(db::Connection& c, const QString& oldName, const QString& newName)
{
    if (Globals::IsCategoryTooLong(newName))
        return NameProblem::TooLong;
    if (isBlank(newName))
        return NameProblem::Empty;
    // Renaming "Music" to "MUSIC" compares as 0 and skips the lookup, which would otherwise find
    // the category's own row and refuse the change.
    if (db::jet::compareNoCase(oldName, newName) != 0 && Globals::CategoryExists(c, newName))
        return NameProblem::Exists;
    return NameProblem::None;
}

bool inUse(db::Connection& c, qint32 catId)
{
    Statement s = c.prepare(QStringLiteral("SELECT 1 FROM CDS WHERE CatID = ? LIMIT 1"));
    s.bind(1, catId);
    return s.step();
}

// The delete goes by number alone: neither inUse nor kDefaultCategory is consulted here.
void remove(db::Connection& c, qint32 catId)
{
    c.prepare(QStringLiteral("DELETE FROM CATEGORIES WHERE CatID = ?")).bind(1, catId).run();
}

bool rename(db::Connection& c, qint32 catId, const QString& newName)
{
    c.prepare(QStringLiteral("UPDATE CATEGORIES SET CATEGORY = ? WHERE CatID = ?")).bindAll(newName, catId).run();
    // SQLite counts matched rows, so writing the name a row already has still returns true.
    return c.changes() > 0;
}

QList<Category> importable(db::Connection& source)
{
    QList<Category> out = diskinfo::listCategories(source);
    out.removeIf([](const Category& cat) { return cat.id == kDefaultCategory || isBlank(cat.name); });
    return out;
}

void importNames(db::Connection& target, const QStringList& names, ImportCounts& counts)
{
    // What the editor would take, in the editor's words.
    for (const QString& name : names) {
        // Each name is checked against the rows added before it: "Jazz" given twice to an empty
        // table counts one imported, one existing.
        switch (checkNewName(target, name)) {
        case NameProblem::TooLong:
            ++counts.tooLong;
            break;
        case NameProblem::Empty:
            break; // no name: never offered, never added
        case NameProblem::Exists:
            ++counts.existing;
            break;
        case NameProblem::None:
            diskinfo::addCategory(target, name);
            ++counts.imported;
            break;
        }
    }
}

ImportReport importReport(const ImportCounts& counts)
{
    ImportReport r;
    if (counts.tooLong > 0) {
        r.tooLong = QString::number(counts.tooLong) + QStringLiteral(" of the selected categories are longer than ")
            + QString::number(Globals::kMaxCategoryLength) + QStringLiteral(" characters and were not imported.");
        if (counts.imported == 0)
            r.tooLong += QStringLiteral("\nNone was imported.");
    }
    // With tooLong 2 and imported 0, noneNew stays empty because the first text already ends with
    // "None was imported."
    if (counts.imported > 0)
        r.imported = QString::number(counts.imported) + QStringLiteral(" categories was imported.");
    else if (counts.tooLong == 0)
        r.noneNew = QStringLiteral("All the selected categories already exist in current database.\nNone was imported.");
    return r;
}

} // namespace tarnell::scanning::categories
