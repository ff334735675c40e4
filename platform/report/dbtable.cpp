/*
 * Copies the rows a statement gives into a report table, matching converters to columns once
 * beforehand so that the row loop needs no name lookup.
 */
#include "platform/report/dbtable.h"

#include "platform/db/database.h"

namespace tarnell::report {

Table readTable(db::Statement& statement, const QHash<QString, Converter>& converters)
{
    const int count = statement.columnCount();
    QStringList names;
    // Points into the caller's hash, which must stay unchanged while rows are read; null means the
    // text is kept as stored.
    std::vector<const Converter*> convert(size_t(count), nullptr);
    for (int c = 0; c < count; ++c) {
        names << statement.columnName(c);
        for (auto it = converters.begin(); it != converters.end(); ++it) {
            if (it.key().compare(names.back(), Qt::CaseInsensitive) == 0)
                convert[size_t(c)] = &it.value();
        }
    }
    Table table(names);
    // A statement without rows gives a table with column names alone.
    while (statement.step()) {
        QStringList row;
        row.reserve(count);
        for (int c = 0; c < count; ++c) {
            QString value = statement.text(c);
            if (const Converter* f = convert[size_t(c)])
                value = (*f)(value);
            row << std::move(value);
        }
        table.addRow(std::move(row));
    }
    return table;
}

} // namespace tarnell::report
