#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// What the description box hands on and stores. The box shows line breaks
// of every kind alike (CR LF, a lone CR or LF, a paragraph separator) and
// gives a text of its own form back (LF, a plain space for a no-break
// space), so the text it was filled with is kept: unedited, that text goes on
// byte for byte; edited, the lines the edit left as they were keep their line
// breaks, and the rest is what the box holds, every character kept and each
// line break typed made CR LF, as descriptions store them.
class DescriptionText {
public:
    // The box was filled with text and now shows `shown`: its lines joined
    // by U+2029 (QTextDocument::toRawText).
    void fill(const QString& text, const QString& shown);
    // The text for what the box shows now (its lines, as above).
    QString text(const QString& shown) const;

private:
    QString text_;
    QString shown_;
    // The text's lines as the box shows them and the line break after each
    // but the last; not known when the box split the text otherwise.
    QStringList lines_;
    QStringList breaks_;
    bool known_ = false;
};

// The text itself when it has at most maxLength characters; otherwise "..."
// and its last maxLength - 3 characters.
QString AutoTrim(const QString& text, int maxLength);

} // namespace tarnell::scanning::diskinfo
