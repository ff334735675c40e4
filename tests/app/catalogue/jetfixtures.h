#pragma once

// The catalogues made by the Windows version that the tests convert: Jet 4
// files in tests/app/catalogue/jet, each written from the JSON description
// beside it, and what a converted catalogue must hold according to that
// description.

#include "app/catalogue/jetcatalogue.h"
#include "platform/db/database.h"
#include "platform/jet/jetreader.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace jetfixtures {

inline QString fixture(const QString& name) { return QStringLiteral(TARNELL_JET_FIXTURES "/") + name; }

inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the fixture "<name>.kvr" in the folder, writable, under another
// name when given.
inline QString copyFixture(const QTemporaryDir& dir, const QString& name, const QString& as = {})
{
    const QString path = dir.filePath(as.isEmpty() ? name + QStringLiteral(".kvr") : as);
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(fixture(name + QStringLiteral(".kvr")), path)) << name.toStdString();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// The conversion child is the program itself, built beside the tests.
inline void useProgramAsConverter()
{
    tarnell::catalogue::SetJetConverterProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tarnell"));
    tarnell::catalogue::SetJetLimits({});
}

inline QJsonObject description(const QString& name)
{
    return QJsonDocument::fromJson(bytesOf(fixture(name + QStringLiteral(".json")))).object();
}

// --- the values the description gives, as a converted catalogue stores them ------

inline QString textOf(const QJsonValue& v)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        return o.value(QStringLiteral("repeat")).toString().repeated(o.value(QStringLiteral("times")).toInt());
    }
    return v.toString();
}

inline QByteArray bytesFrom(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    if (o.contains(QStringLiteral("hex")))
        return QByteArray::fromHex(o.value(QStringLiteral("hex")).toString().toLatin1());
    if (o.contains(QStringLiteral("base64")))
        return QByteArray::fromBase64(o.value(QStringLiteral("base64")).toString().toLatin1());
    if (o.contains(QStringLiteral("utf8")))
        return o.value(QStringLiteral("utf8")).toString().toUtf8();
    return QByteArray::fromHex(o.value(QStringLiteral("repeat_hex")).toString().toLatin1())
        .repeated(o.value(QStringLiteral("times")).toInt());
}

// "YYYY-MM-DD[ HH:MM[:SS[.ffffff]]]" to the stored form, rounded to the second.
inline QString dateFrom(const QString& text)
{
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QStringList time = text.mid(11).split(QLatin1Char(':'));
    const double seconds = time.value(0).toInt() * 3600.0 + time.value(1).toInt() * 60.0 + time.value(2).toDouble();
    const qint64 rounded = std::llround(seconds);
    const QDate day = date.addDays(rounded / 86400);
    const qint64 s = rounded % 86400;
    return day.toString(QStringLiteral("yyyy-MM-dd"))
        + QString::asprintf(" %02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
}

// Null stays Null (an invalid QVariant) but for Yes/No, which is never Null.
inline QVariant expectedValue(const QString& type, const QJsonValue& v)
{
    const QString t = type.toLower();
    if (t == QLatin1String("boolean"))
        return QVariant(qint64(v.toBool() ? -1 : 0));
    if (v.isNull() || v.isUndefined())
        return {};
    if (t == QLatin1String("long") || t == QLatin1String("integer") || t == QLatin1String("byte"))
        return QVariant(qint64(v.toDouble()));
    if (t == QLatin1String("double") || t == QLatin1String("single"))
        return QVariant(v.toDouble());
    if (t == QLatin1String("currency"))
        return QVariant(v.isString() ? v.toString().toDouble() : v.toDouble());
    if (t == QLatin1String("datetime"))
        return QVariant(dateFrom(v.toString()));
    if (t == QLatin1String("ole"))
        return QVariant(bytesFrom(v));
    return QVariant(textOf(v));
}

// Compares a stored value with the expected one: numbers by value (a Single
// as a float), texts exactly (a GUID without regard to case), bytes exactly.
inline bool sameValue(const QString& type, const QVariant& expected, const QVariant& actual)
{
    if (!expected.isValid() || !actual.isValid())
        return expected.isValid() == actual.isValid();
    if (expected.typeId() == QMetaType::QByteArray)
        return actual.typeId() == QMetaType::QByteArray && actual.toByteArray() == expected.toByteArray();
    if (expected.typeId() == QMetaType::QString) {
        if (type.compare(QLatin1String("guid"), Qt::CaseInsensitive) == 0)
            return actual.toString().compare(expected.toString(), Qt::CaseInsensitive) == 0;
        return actual.typeId() == QMetaType::QString && actual.toString() == expected.toString();
    }
    bool ok = false;
    const double a = actual.toDouble(&ok);
    if (!ok || actual.typeId() == QMetaType::QString)
        return false;
    if (type.compare(QLatin1String("single"), Qt::CaseInsensitive) == 0)
        return float(a) == float(expected.toDouble());
    return a == expected.toDouble();
}

// Every table of the description against the converted catalogue, row by row
// (in the order written) and column by column (by name, without regard to
// case). Identities numbered as the engine numbers them, and the counters.
inline void expectRowsOf(const QString& name, tarnell::db::Connection& c)
{
    const QJsonObject d = description(name);
    for (const QJsonValue& tv : d.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject table = tv.toObject();
        const QString tableName = table.value(QStringLiteral("name")).toString();
        SCOPED_TRACE((name + QLatin1Char('.') + tableName).toStdString());
        const QJsonArray columns = table.value(QStringLiteral("columns")).toArray();
        const QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
        tarnell::db::Statement s = c.prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(tableName));
        qint64 counter = 0;
        int r = 0;
        for (; s.step(); ++r) {
            ASSERT_LT(r, rows.size()) << "more rows than written";
            const QJsonValue row = rows.at(r);
            for (int i = 0; i < columns.size(); ++i) {
                const QJsonObject column = columns.at(i).toObject();
                const QString columnName = column.value(QStringLiteral("name")).toString();
                const QString type = column.value(QStringLiteral("type")).toString();
                QJsonValue given = row.isArray() ? row.toArray().at(i) : row.toObject().value(columnName);
                if (column.value(QStringLiteral("autonumber")).toBool()) {
                    if (given.isNull() || given.isUndefined())
                        given = double(counter + 1);
                    counter = std::max(counter, qint64(given.toDouble()));
                }
                const QVariant expected = expectedValue(type, given);
                const QVariant actual = s.value(columnName);
                EXPECT_TRUE(sameValue(type, expected, actual))
                    << "row " << r << " column " << columnName.toStdString() << ": expected "
                    << expected.toString().left(80).toStdString() << " (" << expected.typeName() << "), stored "
                    << actual.toString().left(80).toStdString() << " (" << actual.typeName() << ")";
            }
        }
        EXPECT_EQ(r, rows.size()) << "rows missing";
        if (counter > 0) {
            tarnell::db::Statement seq = c.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"));
            seq.bind(1, tableName);
            ASSERT_TRUE(seq.step()) << "no identity counter";
            EXPECT_EQ(seq.integer(0), counter);
        }
    }
}

// The tables of the description, for the disk count.
inline int rowCount(const QString& name, const QString& table)
{
    for (const QJsonValue& tv : description(name).value(QStringLiteral("tables")).toArray()) {
        if (tv.toObject().value(QStringLiteral("name")).toString().compare(table, Qt::CaseInsensitive) == 0)
            return int(tv.toObject().value(QStringLiteral("rows")).toArray().size());
    }
    return -1;
}

} // namespace jetfixtures
