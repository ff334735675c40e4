/*
 * Builds the text of the find window's search statements; nothing here runs one. Each statement is
 * resultColumns() followed by a condition: the free-text and keyword searches get theirs from
 * SQLMaker, the builder from the text put together with builderAdd(). A caller should run check()
 * before freeTextStatement(), which itself tests neither the fields nor the length of the text.
 */
#include "app/search/criteria.h"

#include "app/search/sqlmaker.h"

namespace SearchCriteria {

QString resultColumns()
{
    return QStringLiteral(
        "SELECT CATEGORIES.CATEGORY, Paths.*, CDS.*, Paths.Path, Paths.FileName, Paths.Note, Paths.TRACKINFO, "
        "CDS.Title, CDS.Description FROM (CATEGORIES RIGHT JOIN CDS ON CATEGORIES.CatID = CDS.CatID) LEFT JOIN "
        "Paths ON CDS.SerialNO = Paths.SerialNO ");
}

const std::array<QString, kFieldCount>& fieldColumns()
{
    // The index is the number of the field box, so this order has to match the flags in
    // FreeText::fields. builderFields() lists the same columns in another order, so an index into
    // one list does not fit the other.
    static const std::array<QString, kFieldCount> columns = {
        QStringLiteral("Paths.Filename"), QStringLiteral("Paths.Path"),     QStringLiteral("Paths.Note"),
        QStringLiteral("CDS.Title"),      QStringLiteral("Paths.TrackInfo"), QStringLiteral("CDS.Description"),
        QStringLiteral("Paths.Keywords"), QStringLiteral("Paths.FileVersion"),
    };
    return columns;
}

QStringList builderFields()
{
    return {QStringLiteral("Paths.Filename"), QStringLiteral("Paths.Path"),     QStringLiteral("Paths.Note"),
            QStringLiteral("Paths.FileVersion"), QStringLiteral("Paths.TrackInfo"), QStringLiteral("Paths.Keywords"),
            QStringLiteral("CDS.Title"),      QStringLiteral("CDS.Description")};
}

QStringList builderOperators() { return {QStringLiteral("Equals to"), QStringLiteral("Contains")}; }

QString excludeEmptyFolders()
{
    return QStringLiteral(" AND NOT (LEN(Paths.Filename) = 0 OR Paths.Filename IS NULL)");
}

QString withoutStarDot(const QString& text)
{
    return SQLMaker::ReplaceText(text, QStringLiteral("*."), QStringLiteral("."), SQLMaker::CompareMode::Binary);
}

Check check(const FreeText& criteria)
{
    bool any = false;
    for (bool f : criteria.fields)
        any = any || f;
    if (!any)
        return Check::NoField;
    if (criteria.text.isEmpty())
        return Check::NoText;
    // "ab" gives ShortText and "abc" gives Ok. ShortText is a question rather than a refusal: the
    // caller may still go on.
    if (criteria.text.size() < 3)
        return Check::ShortText;
    return Check::Ok;
}

QString freeTextStatement(const FreeText& criteria)
{
    QStringList fields;
    for (int i = 0; i < kFieldCount; ++i) {
        if (criteria.fields[size_t(i)])
            fields << fieldColumns()[size_t(i)];
    }
    return resultColumns()
        + SQLMaker::BuildSearchSQL(criteria.text, QStringLiteral("Paths"), fields, QStringLiteral("Paths.Filename"),
                                   criteria.like ? QStringLiteral("%") : QString(),
                                   criteria.excludeEmpty ? excludeEmptyFolders() : QString(), true, criteria.orJoin);
}

QString keywordStatement(const QString& keywords)
{
    return resultColumns()
        + SQLMaker::BuildSearchSQL(keywords, QStringLiteral("Paths"), {QStringLiteral("Paths.keywords")},
                                   QStringLiteral("Paths.Filename"), QStringLiteral("%"), QString(), true, true);
}

QString builderStatement(const QString& condition)
{
    return resultColumns() + QStringLiteral("WHERE ") + condition + QStringLiteral(" ORDER BY Paths.Filename");
}

QString builderAdd(const QString& condition, const QString& joinWord, const QString& field, int operatorIndex,
                   const QString& word)
{
    QString out = condition;
    if (!out.isEmpty())
        out += QLatin1Char(' ') + joinWord;
    // With an empty condition, field Paths.Note, operator 1 and the word live, the result is "
    // [Paths.Note] LIKE '%live%'" and the join word is left out. Index -1, a list without a
    // selection, gives the wildcards too.
    const QString wildcard = operatorIndex == 0 ? QString() : QStringLiteral("%");
    out += QStringLiteral(" [") + field + QLatin1Char(']');
    out += QStringLiteral(" LIKE '") + wildcard + SQLMaker::EscapeQuotes(word) + wildcard + QLatin1Char('\'');
    return out;
}

} // namespace SearchCriteria
