#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tarnell::db {
class Connection;
}

// The catalogue side of the disk details window: the disk row by serial, its
// keywords on the disk's root row, and the categories.
namespace tarnell::scanning::diskinfo {

struct DiskRecord {
    bool found = false;
    qint64 rowId = 0;
    QString title;
    QString diskType;
    QString description;
    qint32 nID = 0;
    qint32 catID = 1;
};

// The first disk row with that serial. Throws tarnell::Error.
DiskRecord readDisk(db::Connection& c, qint32 serial);

// The keywords of the disk's root row; empty when there is none, when they are
// Null or when reading fails.
QString GetKeywords(db::Connection& c, qint32 serial);

struct Category {
    qint32 id = 0;
    QString name;
};
// Every category, ordered by name in the user's locale (the order every list
// shows texts in). Throws tarnell::Error.
QList<Category> listCategories(db::Connection& c);
// The position of the category in the list (the last when several have the
// id); 0 when none has it.
int categoryRow(const QList<Category>& list, qint32 catId);

// The category of that name, compared without regard to case; the first one
// when several are. Throws tarnell::Error.
std::optional<qint32> findCategory(db::Connection& c, const QString& name);
// Adds a category and gives its number. Throws tarnell::Error.
qint32 addCategory(db::Connection& c, const QString& name);

// Writes title, description and category on the first disk row with that
// serial; false when there is none. Throws tarnell::Error.
bool saveDisk(db::Connection& c, qint32 serial, const QString& title, const QString& description, qint32 catId);

// A text box's text with its line breaks as CR LF, the form descriptions are
// stored in (a box gives LF).
QString withCrLf(const QString& text);

// The text itself when it has at most maxLength characters; otherwise "..."
// and its last maxLength - 3 characters.
QString AutoTrim(const QString& text, int maxLength);

} // namespace tarnell::scanning::diskinfo
