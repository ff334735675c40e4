#include "app/catalogue/dbinfo.h"

#include "app/catalogue/schema.h"
#include "app/toolkit/qltmodule.h"
#include "platform/db/database.h"

#include <QLocale>

namespace tarnell::catalogue::dbinfo {

namespace {

// The user's short date with a four-digit year.
QString dateFormat()
{
    QString date = QLocale().dateFormat(QLocale::ShortFormat);
    if (!date.contains(QStringLiteral("yyyy")))
        date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return date;
}

// The short date, then the time with seconds.
QString dateTimeFormat()
{
    QString time = QLocale().timeFormat(QLocale::ShortFormat);
    if (!time.contains(QLatin1Char('s'))) {
        const qsizetype minutes = time.indexOf(QStringLiteral("mm"));
        if (minutes >= 0) {
            const QChar before = minutes > 0 ? time.at(minutes - 1) : QChar();
            const QChar separator = before.isNull() || before.isLetter() ? QLatin1Char(':') : before;
            time.insert(minutes + 2, QString(separator) + QStringLiteral("ss"));
        }
    }
    return dateFormat() + QLatin1Char(' ') + time;
}

} // namespace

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
        if (wordStart && !c.isSurrogate()) {
            const QString upper = QString(c).toUpper();
            if (upper.size() == 1)
                out[i] = upper.at(0);
        }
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
        if (!created.isEmpty()) {
            const QDateTime date = s.dateTime(QStringLiteral("Created"));
            t.created = date.isValid() ? DateText(date) : created;
        }
    }
    if (t.created.isEmpty())
        t.created = DateText(QDateTime::currentDateTime());
    return t;
}

void Save(db::Connection& connection, const QString& title, const QString& created, const QString& description)
{
    QVariant date; // Null
    if (!created.trimmed().isEmpty()) {
        const std::optional<QDateTime> parsed = ParseDateText(created);
        if (!parsed)
            throw Error(13, QStringLiteral("\"") + created + QStringLiteral("\" is not a date and time."));
        date = *parsed;
    }
    db::Statement first = connection.prepare(QStringLiteral("SELECT rowid FROM DBINFO LIMIT 1"));
    if (first.step()) {
        const qint64 rowid = first.integer(0);
        first = db::Statement();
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

QString DateText(const QDateTime& value) { return QLocale().toString(value, dateTimeFormat()); }

std::optional<QDateTime> ParseDateText(const QString& text)
{
    const QString t = text.trimmed();
    const QLocale locale;
    QDateTime value = locale.toDateTime(t, dateTimeFormat());
    if (!value.isValid()) {
        const QDate day = locale.toDate(t, dateFormat());
        if (day.isValid())
            value = day.startOfDay();
    }
    if (!value.isValid())
        value = db::parseDateTime(t);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

} // namespace tarnell::catalogue::dbinfo
