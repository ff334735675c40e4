/*
 * Creates, reads and saves the first row of DBINFO, turning its values into the texts a window
 * shows and back. Read writes nothing, so a caller that wants the row to exist runs
 * AddRowIfMissing first. Save works either way, and both writers stamp schema::kVersion.
 */
#include "app/catalogue/dbinfo.h"

#include "app/catalogue/schema.h"
#include "app/shared/displaytext.h"
#include "app/toolkit/qltmodule.h"
#include "platform/db/database.h"

namespace tarnell::catalogue::dbinfo {

QString ProperCase(const QString& text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isSpace() || c.isNull()) {
            wordStart = true;
            continue;
        }
        // Half of a surrogate pair has no upper case by itself, so such a letter is left as it is.
        if (wordStart && !c.isSurrogate()) {
            const QString upper = QString(c).toUpper();
            // Some capitals take more than one character, as "ß" gives "SS". Those letters stay
            // lower case, so the text keeps its length while the loop runs over it.
            if (upper.size() == 1)
                out[i] = upper.at(0);
        }
        // Any other character uses up the start of the word, so "3d disc" gives "3d Disc" and
        // "(abc)" stays as it is.
        wordStart = false;
    }
    return out;
}

QString TitleFromPath(const QString& path)
{
    return ProperCase(QLTModule::RemoveExtension(QLTModule::GetFileName(path)));
}

bool AddRowIfMissing(db::Connection& connection, const QString& catalogPath)
{
    if (connection.prepare(QStringLiteral("SELECT 1 FROM DBINFO LIMIT 1")).step())
        return false;
    connection
        .prepare(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES (?, ?, '', ?)"))
        .bindAll(TitleFromPath(catalogPath), QDateTime::currentDateTime(), schema::kVersion)
        .run();
    return true;
}

Texts Read(db::Connection& connection)
{
    Texts t;
    // Naming a column the table lacks would make the whole statement fail; with * the missing one
    // is simply not found below.
    db::Statement s = connection.prepare(QStringLiteral("SELECT * FROM DBINFO LIMIT 1"));
    if (s.step()) {
        // Each value on its own: a missing column leaves its box empty.
        const auto text = [&](const char* name) {
            const QString column = QString::fromLatin1(name);
            return s.hasColumn(column) ? s.text(column) : QString();
        };
        t.title = text("NAME");
        t.description = text("Description");
        const QString created = text("Created");
        const DateValue date = DisplayText::dateFromStored(created);
        t.created = date.isValid() ? DisplayText::generalDate(date) : created;
    }
    if (t.created.isEmpty())
        t.created = NowText();
    return t;
}

void Save(db::Connection& connection, const QString& title, const QString& created, const QString& description,
          DisplayText::Prefer createdAs)
{
    QVariant date; // Null
    if (!created.trimmed().isEmpty()) {
        const std::optional<QDateTime> parsed = DisplayText::readDate(created, createdAs);
        if (!parsed)
            throw Error(13, QStringLiteral("\"") + created + QStringLiteral("\" is not a date and time."));
        date = *parsed;
    }
    db::Statement first = connection.prepare(QStringLiteral("SELECT rowid FROM DBINFO LIMIT 1"));
    if (first.step()) {
        const qint64 rowid = first.integer(0);
        // The reading statement is dropped before the table is written. The row number was copied
        // out first because it came from that statement.
        first = db::Statement();
        // Addressing the row by its number leaves any further rows of DBINFO alone.
        connection
            .prepare(QStringLiteral("UPDATE DBINFO SET NAME = ?, Created = ?, Description = ?, VERSION = ? WHERE rowid = ?"))
            .bindAll(title, date, description, schema::kVersion, rowid)
            .run();
    } else {
        first = db::Statement();
        connection
            .prepare(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES (?, ?, ?, ?)"))
            .bindAll(title, date, description, schema::kVersion)
            .run();
    }
}

QString NowText()
{
    const QDateTime now = QDateTime::currentDateTime();
    return DisplayText::generalDate(now.date(), now.time());
}

} // namespace tarnell::catalogue::dbinfo
