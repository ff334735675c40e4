#pragma once

#include <QString>
#include <QStringList>

#include <array>

// How the three tabs of the find window turn their criteria into one complete
// statement (kept in the catalogue engine's dialect: it is shown and edited).
namespace SearchCriteria {

// The statement the free-text or keyword search built last; the SQL editor
// shows it and leaves there the statement to run (empty: none). Empty at start.
inline QString CurrentSearchSQL;

// The SELECT list and joins every search statement starts with (ends in a blank).
QString resultColumns();

// The columns of the eight field boxes of the free-text tab, by box index.
inline constexpr int kFieldCount = 8;
const std::array<QString, kFieldCount>& fieldColumns();

// The entries of the builder's column and operator lists.
QStringList builderFields();
QStringList builderOperators();

// The extra condition of "Exclude empty folders": file rows only.
QString excludeEmptyFolders();

// "*." becomes "." (the text *.mp3 searches for .mp3).
QString withoutStarDot(const QString& text);

struct FreeText {
    QString text;
    std::array<bool, kFieldCount> fields{};
    bool like = true;        // else exact
    bool orJoin = true;      // else and
    bool excludeEmpty = true;
};

// What the free-text search asks or refuses before it builds anything, in
// the order it checks.
enum class Check { Ok, NoField, NoText, ShortText };
Check check(const FreeText& criteria);

// The statements of the three tabs.
QString freeTextStatement(const FreeText& criteria);
QString keywordStatement(const QString& keywords);
QString builderStatement(const QString& condition);

// The builder's ADD: the condition with one more comparison appended
// (operatorIndex 0 "Equals to" compares whole values, any other "Contains").
QString builderAdd(const QString& condition, const QString& joinWord, const QString& field, int operatorIndex,
                   const QString& word);

} // namespace SearchCriteria
