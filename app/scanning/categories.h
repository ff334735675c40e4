#pragma once

#include "app/catalogue/schema.h"
#include "app/scanning/diskinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarnell::db {
class Connection;
}

// The rules of the category editor and the category import. A category is
// addressed by its number (CatID), never by its name: two names may differ
// only in letter case. Names are compared without regard to case for every
// letter and never as patterns. Category 1 is every new disk's category and is
// never deleted.
namespace tarnell::scanning::categories {

using diskinfo::Category;

// The number of the protected default category.
inline constexpr qint32 kDefaultCategory = catalogue::schema::kDefaultCategory;

// "Category too long!": the box every road that adds a category shows for a
// name over Globals::kMaxCategoryLength characters.
QString tooLongText();

// What is wrong with a name typed for a new or renamed category, in the order
// the editor tests it. Empty: nothing or only white space (the editor stops,
// the import passes it over).
enum class NameProblem { None, TooLong, Empty, Exists };
// A new category. Throws tarnell::Error.
NameProblem checkNewName(db::Connection& c, const QString& name);
// A renamed one: a change of letter case alone is allowed, even when the new
// name matches another category without regard to case. Throws tarnell::Error.
NameProblem checkRename(db::Connection& c, const QString& oldName, const QString& newName);

// True when at least one disk has the category. Throws tarnell::Error.
bool inUse(db::Connection& c, qint32 catId);
// Deletes the category with that number (no other). Throws tarnell::Error.
void remove(db::Connection& c, qint32 catId);
// Renames the category with that number; false when there is none. Throws
// tarnell::Error.
bool rename(db::Connection& c, qint32 catId, const QString& newName);

// The categories another catalogue offers for import, ordered by name: all but
// its default category and those without a name (empty or blank). Throws
// tarnell::Error.
QList<Category> importable(db::Connection& source);

struct ImportCounts {
    int imported = 0; // new rows
    int existing = 0; // passed over: the catalogue has the name already
    int tooLong = 0;  // passed over: longer than a category may be
};
// Adds each name the catalogue does not have yet, in the order given, one row
// at a time (a name given twice is added once); an empty or blank name is
// passed over, as the editor refuses it. A failure throws
// tarnell::Error; the rows added before it stay, and `counts` holds what was
// done up to it.
void importNames(db::Connection& target, const QStringList& names, ImportCounts& counts);

// The boxes that tell the result of an import, in the order shown: the names
// that were too long, then the count or that nothing was new. A text of the
// list is empty when that box is not shown.
struct ImportReport {
    QString tooLong;  // exclamation icon
    QString imported; // information icon; the window closes after it
    QString noneNew;  // exclamation icon
};
ImportReport importReport(const ImportCounts& counts);

} // namespace tarnell::scanning::categories
