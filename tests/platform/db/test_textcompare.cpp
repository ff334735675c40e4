// JET_NOCASE and LIKE read each text in normalization form C, folded, without
// building it: these tests hold them to the slow way (textreference.h) over
// every character and over random texts of composed and decomposed accents,
// Hangul, characters form C replaces, bytes that are not UTF-8 and patterns
// with wildcards.

#include "platform/core/storedpath.h"
#include "platform/db/database.h"
#include "platform/db/foldedtext.h"
#include "platform/db/jetfunctions.h"
#include "tests/platform/db/textreference.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace tarnell;
using namespace tarnell::db;

namespace {

std::u32string foldedFast(const QByteArray& utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.constData());
    std::u32string out, scratch;
    out.reserve(size_t(utf8.size()));
    scratch.reserve(64);
    folded::appendFolded(folded::Utf8Source{p, p + utf8.size()}, out, scratch);
    return out;
}

int compareUtf8(const QByteArray& a, const QByteArray& b)
{
    return jet::compareNoCaseUtf8(a.constData(), int(a.size()), b.constData(), int(b.size()));
}

QString show(const QByteArray& bytes)
{
    QString out;
    for (char32_t c : textreference::decode(bytes).toStdU32String())
        out += (c >= 0x20 && c < 0x7F) ? QString(QChar(char16_t(c)))
                                       : QStringLiteral("<%1>").arg(uint(c), 4, 16, QLatin1Char('0'));
    return out;
}

QByteArray utf8Of(char32_t c) { return QString::fromUcs4(&c, 1).toUtf8(); }

// A new empty file in the folder, opened for user queries: LIKE is the
// program's like() there, as SQL users write it.
void openNewForUserQueries(Connection& c, const QTemporaryDir& dir)
{
    c.create(dir.filePath(QStringLiteral("t.kvr")));
    c.close();
    c.open(dir.filePath(QStringLiteral("t.kvr")), Access::UserQueries);
}

// Pieces random texts are made of: ASCII (wildcards among it), composed and
// decomposed accents with marks of several classes, letters whose folding is
// special, Hangul syllables and letters, characters form C replaces or never
// composes, a supplementary case pair, and bytes that are not UTF-8, raw and
// kept with their tag as names are stored.
QList<QByteArray> pieces()
{
    QList<QByteArray> out;
    for (const char16_t* s :
         {u"e", u"E", u"x", u"K", u"s", u"i", u"I", u" ", u"%", u"_", u"[", u"]", u"!", u"-", u"é", u"É", u"Å", u"ü",
          u"\u01D6", u"\u1EC7", u"\u1E9B", u"\u0301", u"\u0308", u"\u0327", u"\u0323", u"\u0302", u"\u030A", u"\u0304",
          u"\u0307", u"\u0334", u"\u0345", u"\u0344", u"\u0340", u"\u05B0", u"Σ", u"σ", u"ς", u"ω", u"\u1FB3", u"Ω",
          u"\u212B", u"\u2126", u"\u212A", u"\u0958", u"\uF900", u"\u037E", u"\u1FEF", u"\u017F", u"\u0130", u"\u0131",
          u"ß", u"\u1E9E", u"가", u"각", u"\u1100", u"\u1161", u"\u11A8", u"\u11A7", u"\u11C3", u"\u0B47", u"\u0B3E",
          u"音", u"\uFEFF", u"\uE000", u"\uFFFD"})
        out << QString::fromUtf16(s).toUtf8();
    for (char32_t c : {U'\U0001F600', U'\U00010400', U'\U00010428', U'\U0002F800', U'\U000E0041'})
        out << utf8Of(c);
    out << QByteArray("\xE9") << QByteArray("\xFF") << QByteArray("\xC3") << QByteArray("\xCC")
        << QByteArray("\xED\xA0\x80") << QByteArray("\xF4\x90\x80\x80") << QByteArray("\xC0\xAF");
    out << storedpath::nameFromNative(QByteArray("\xE9")).toUtf8()
        << storedpath::nameFromNative(QByteArray("\x81")).toUtf8();
    return out;
}

// A text both ways: as it is, and in the other normal form or case.
QByteArray variant(const QByteArray& piece, quint32 how)
{
    const QString s = QString::fromUtf8(piece);
    if (s.toUtf8() != piece) // not UTF-8: as it is
        return piece;
    switch (how % 4) {
    case 0:
        return s.normalized(QString::NormalizationForm_D).toUtf8();
    case 1:
        return s.normalized(QString::NormalizationForm_C).toUtf8();
    case 2:
        return s.toUpper().toUtf8();
    default:
        return piece;
    }
}

} // namespace

// Every character up to U+2FFFF (where all decompositions and compositions
// are), the tags and variation selectors and the ends of the last planes: in
// a word, between letters and marks it may join, against texts it may sort
// beside, and beside words LIKE looks for; a character that
// form C may touch (a mark, one with a canonical decomposition, a part of one,
// a Hangul letter) also after and before each of them.
TEST(TextCompare, EveryCharacterReadsAsNormalizingTheText)
{
    const std::vector<std::pair<char32_t, char32_t>> ranges = {
        {0, 0xD7FF}, {0xE000, 0x2FFFF}, {0xE0000, 0xE01EF}, {0xF0000, 0xF0010}, {0x10FFF0, 0x10FFFF}};
    std::vector<bool> part(0x30000);
    for (char32_t c = 0; c < 0x30000; ++c) {
        for (char32_t p : QChar::decomposition(c).toStdU32String()) {
            if (p < 0x30000)
                part[p] = true;
        }
    }
    const QList<QByteArray> before = {QByteArray(), QByteArray("E"), utf8Of(0x1100), utf8Of(0xAC00),
                                      utf8Of(0x0B47), QByteArray("a\xCC\x81")};
    const QList<QByteArray> after = {QByteArray(), QByteArray("\xCC\x81"), QByteArray("\xCC\xA3\xCC\x82"),
                                     utf8Of(0x1161), utf8Of(0x11A8), utf8Of(0x0345)};
    const QList<QByteArray> probes = {QByteArray("e\xCC\x81"), utf8Of(0x10000)};
    QList<QString> shownProbes;
    for (const QByteArray& probe : probes)
        shownProbes << textreference::decode(probe);
    // LIKE finds words among the bytes their letters may have: each character
    // goes into a table between two letters and after one, and what each row
    // is in form C is kept beside it.
    QTemporaryDir dir;
    Connection db;
    db.create(dir.filePath(QStringLiteral("t.kvr")));
    db.exec(QStringLiteral("CREATE TABLE W (ID INTEGER PRIMARY KEY, Name TEXT)"));
    Transaction t(db);
    Statement insert = db.prepare(QStringLiteral("INSERT INTO W (ID, Name) VALUES (?, CAST(? AS TEXT))"));
    QList<QByteArray> values;
    std::vector<std::u32string> formC;
    QList<QByteArray> words = {"%x%", "%xy%", "x%", "%y", "xy", "%e", "e%", "%e%", "e"};
    // And words with letters that are not ASCII, found where their sources stand.
    for (const char16_t* word : {u"%é%", u"é%", u"%é", u"é", u"%\u0301%", u"%\u1EB9%", u"%éy%", u"%\u0301y%", u"%xé%"})
        words << QString::fromUtf16(word).toUtf8();

    for (const auto& [from, to] : ranges) {
        // One text holds 64 characters in all the places each is tried in.
        for (char32_t block = from; block <= to; block += 64) {
            QByteArray text;
            for (char32_t c = block; c <= std::min<char32_t>(to, block + 63); ++c) {
                const QByteArray one = utf8Of(c);
                text.append("x").append(one).append("y E").append(one).append("\xCC\x81 a\xCC\x81").append(one);
                text.append("\xCC\xA3\xCC\x82 \xE1\x84\x80").append(one).append("\xE1\x86\xA8 "); // U+1100, U+11A8
                // (Hangul syllables, all alike, only between Hangul letters.)
                const bool touched = QChar::combiningClass(c) != 0 || (c >= 0x1100 && c <= 0x11FF)
                    || (c < 0x30000 && part[c])
                    || (QChar::decompositionTag(c) == QChar::Canonical && !(c >= 0xAC00 && c <= 0xD7A3));
                for (qsizetype k = 0; touched && k < before.size(); ++k) {
                    for (const QByteArray& next : after)
                        text.append(before[k]).append(one).append(next).append(' ');
                }
                const QString shown = textreference::decode(one);
                for (qsizetype k = 0; k < probes.size(); ++k) {
                    ASSERT_EQ(compareUtf8(one, probes[k]), textreference::compare(shown, shownProbes[k]))
                        << qPrintable(show(one)) << " / " << qPrintable(show(probes[k]));
                }
                // Against its folded self, in UTF-16 units as QString has them.
                if (const char32_t f = QChar::toCaseFolded(c); f != c) {
                    const QByteArray other = utf8Of(f);
                    ASSERT_EQ(compareUtf8(one, other), textreference::compare(shown, textreference::decode(other)))
                        << qPrintable(show(one));
                }
                // A character that is an ASCII letter in form C is looked for as one.
                const std::u32string alone = textreference::folded(shown);
                if (c >= 0x80 && std::all_of(alone.begin(), alone.end(), [](char32_t a) { return a < 0x80; }))
                    words << "%x" + QString::fromStdU32String(alone).toUtf8() + "y%";
                for (const QByteArray& value : {"x" + one + "y", "e" + one}) {
                    insert.reset();
                    insert.bind(1, qint64(formC.size())).bind(2, value).run();
                    values << value;
                    formC.push_back(foldedFast(value)); // checked against Qt in the block's text
                }
            }
            ASSERT_EQ(foldedFast(text), textreference::folded(textreference::decode(text))) << qPrintable(show(text));
        }
    }
    t.commit();
    // The program's LIKE as like(), as SQL users write has it.
    db.close();
    db.open(dir.filePath(QStringLiteral("t.kvr")), Access::UserQueries);
    for (const QByteArray& word : words) {
        const std::u32string w = textreference::folded(QString::fromUtf8(word));
        const bool leading = w[0] == U'%', trailing = w.back() == U'%';
        const std::u32string_view needle = std::u32string_view(w).substr(leading, w.size() - leading - trailing);
        std::vector<qint64> expected;
        for (size_t i = 0; i < formC.size(); ++i) {
            const std::u32string_view v(formC[i]);
            const bool found = leading ? (trailing ? v.find(needle) != v.npos : v.ends_with(needle))
                                       : (trailing ? v.starts_with(needle) : v == needle);
            if (found)
                expected.push_back(qint64(i));
        }
        Statement s = db.prepare(
            QStringLiteral("SELECT ID FROM W WHERE Name LIKE '%1' ORDER BY ID").arg(QString::fromUtf8(word)));
        std::vector<qint64> got;
        while (s.step())
            got.push_back(s.integer(0));
        const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        // The first row told apart, -1 when none.
        const qint64 differs = g == got.end() ? (e == expected.end() ? -1 : *e)
                                              : (e == expected.end() ? *g : std::min(*g, *e));
        EXPECT_EQ(differs, -1) << qPrintable(show(values.value(differs))) << " LIKE " << word.constData() << ": "
                               << (g != got.end() && *g == differs ? "found" : "not found");
    }
}

// Random texts and patterns: JET_NOCASE's order (of UTF-8 and of QString) and LIKE
// with and without an escape, through SQL, as the slow way has them.
TEST(TextCompare, RandomTextsCompareAsNormalizingThem)
{
    QTemporaryDir dir;
    Connection c;
    openNewForUserQueries(c, dir);
    Statement likes = c.prepare(QStringLiteral("SELECT CAST(?1 AS TEXT) LIKE CAST(?2 AS TEXT)"));
    Statement escaped = c.prepare(QStringLiteral("SELECT CAST(?1 AS TEXT) LIKE CAST(?2 AS TEXT) ESCAPE '!'"));
    const QList<QByteArray> all = pieces();
    QRandomGenerator rng(20260310);
    const auto text = [&](int maxPieces, QList<QByteArray>* chosen = nullptr) {
        QByteArray out;
        const int n = int(rng.bounded(maxPieces + 1));
        for (int i = 0; i < n; ++i) {
            const QByteArray& p = all.at(int(rng.bounded(int(all.size()))));
            out += p;
            if (chosen)
                *chosen << p;
        }
        return out;
    };
    const auto likeSql = [](Statement& s, const QByteArray& value, const QByteArray& pattern) {
        s.reset();
        s.bind(1, value).bind(2, pattern);
        return s.step() && s.integer(0) == 1;
    };
    int matched = 0;
    for (int round = 0; round < 30000; ++round) {
        QList<QByteArray> chosen;
        const QByteArray a = text(6, &chosen);
        // Another text, the same in another form, or one that shares its start.
        const QByteArray b = round % 3 == 0 ? text(6)
            : round % 3 == 1                ? variant(a, rng.generate())
                                            : a.left(int(rng.bounded(int(a.size()) + 1))) + text(2);
        const QString qa = textreference::decode(a), qb = textreference::decode(b);
        const int expected = textreference::compare(qa, qb);
        ASSERT_EQ(compareUtf8(a, b), expected) << qPrintable(show(a)) << " / " << qPrintable(show(b));
        ASSERT_EQ(compareUtf8(b, a), -expected) << qPrintable(show(b)) << " / " << qPrintable(show(a));
        ASSERT_EQ(jet::compareNoCase(qa, qb), expected) << qPrintable(show(a)) << " / " << qPrintable(show(b));

        // A pattern from a run of the value's pieces, each in either form,
        // between optional wildcards, or from any pieces.
        QByteArray pattern;
        if (round % 3 != 0 && !chosen.isEmpty()) {
            const int start = int(rng.bounded(int(chosen.size())));
            const int count = int(rng.bounded(int(chosen.size()) - start)) + 1;
            pattern = rng.bounded(2) ? "%" : "";
            for (int i = start; i < start + count; ++i)
                pattern += rng.bounded(4) == 0 ? QByteArray("_") : variant(chosen.at(i), rng.generate());
            pattern += rng.bounded(2) ? "%" : "";
        } else {
            pattern = text(5);
        }
        const std::u32string value = textreference::folded(qa);
        const std::u32string wanted = textreference::folded(textreference::decode(pattern));
        const bool expectLike = textreference::like(value, wanted);
        ASSERT_EQ(likeSql(likes, a, pattern), expectLike)
            << qPrintable(show(a)) << " LIKE " << qPrintable(show(pattern));
        ASSERT_EQ(likeSql(escaped, a, pattern), textreference::like(value, wanted, U'!'))
            << qPrintable(show(a)) << " LIKE " << qPrintable(show(pattern)) << " ESCAPE '!'";
        matched += expectLike;
    }
    EXPECT_GT(matched, 5000) << "the patterns find what they look for often enough to test it";

    // Texts outside SQL may hold a surrogate without its pair.
    QList<QString> shownPieces;
    for (const QByteArray& p : all)
        shownPieces << textreference::decode(p);
    shownPieces << QString(QChar(0xD800)) << QString(QChar(0xDBFF)) << QString(QChar(0xDC00)) << QString(QChar(0xD801));
    for (int round = 0; round < 10000; ++round) {
        QString a, b;
        for (QString* t : {&a, &b}) {
            const int n = int(rng.bounded(6));
            for (int i = 0; i < n; ++i)
                *t += shownPieces.at(int(rng.bounded(int(shownPieces.size()))));
        }
        ASSERT_EQ(jet::compareNoCase(a, b), textreference::compare(a, b));
    }
}

// A catalogue's names in every form, searched and ordered through SQL as the
// search window and the lists do: every LIKE finds the rows the slow way
// finds, ORDER BY ... COLLATE JET_NOCASE puts them in its order, and a
// comparison in it finds each name's equals, also beside an index over
// SQLite's NOCASE (which it may not use).
TEST(TextCompare, NamesOfACatalogueAreFoundAndOrderedAsNormalizingThem)
{
    QTemporaryDir dir;
    Connection c;
    c.create(dir.filePath(QStringLiteral("t.kvr")));
    c.exec(QStringLiteral("CREATE TABLE PATHS (ID INTEGER PRIMARY KEY, Filename TEXT COLLATE NOCASE);"
                          "CREATE INDEX ByName ON PATHS (Filename)"));
    const QList<QByteArray> all = pieces();
    QRandomGenerator rng(20260311);
    QList<QByteArray> names;
    Transaction t(c);
    Statement insert = c.prepare(QStringLiteral("INSERT INTO PATHS (Filename) VALUES (CAST(? AS TEXT))"));
    for (int i = 0; i < 600; ++i) {
        QByteArray name;
        const int n = int(rng.bounded(5)) + 1;
        for (int k = 0; k < n; ++k)
            name += variant(all.at(int(rng.bounded(int(all.size())))), rng.generate());
        names << name;
        insert.reset();
        insert.bind(1, name).run();
    }
    t.commit();
    c.close();
    c.open(dir.filePath(QStringLiteral("t.kvr")), Access::UserQueries); // LIKE as like()

    Statement ordered = c.prepare(QStringLiteral("SELECT Filename FROM PATHS ORDER BY Filename COLLATE JET_NOCASE, ID"));
    QList<QByteArray> order;
    while (ordered.step())
        order << ordered.blob(0);
    ASSERT_EQ(order.size(), names.size());
    for (qsizetype i = 1; i < order.size(); ++i) {
        ASSERT_LE(textreference::compare(textreference::decode(order[i - 1]), textreference::decode(order[i])), 0)
            << qPrintable(show(order[i - 1])) << " before " << qPrintable(show(order[i]));
    }

    std::vector<QString> shown;
    std::vector<std::u32string> foldedNames;
    for (const QByteArray& n : names) {
        shown.push_back(textreference::decode(n));
        foldedNames.push_back(textreference::folded(shown.back()));
    }
    Statement equal = c.prepare(QStringLiteral("SELECT count(*) FROM PATHS WHERE Filename COLLATE JET_NOCASE = CAST(? AS TEXT)"));
    Statement like = c.prepare(QStringLiteral("SELECT count(*) FROM PATHS WHERE Filename LIKE CAST(? AS TEXT)"));
    const auto count = [](Statement& s, const QByteArray& x) {
        s.reset();
        s.bind(1, x);
        return s.step() ? s.integer(0) : -1;
    };
    for (int i = 0; i < 100; ++i) {
        const QByteArray name = names.at(int(rng.bounded(int(names.size()))));
        for (const QByteArray& form : {name, variant(name, rng.generate())}) {
            const QString text = textreference::decode(form);
            const auto equals = std::count_if(shown.begin(), shown.end(),
                                              [&](const QString& n) { return textreference::compare(n, text) == 0; });
            ASSERT_EQ(count(equal, form), equals) << qPrintable(show(form));
        }

        const QByteArray pattern = "%" + variant(name.mid(int(rng.bounded(int(name.size())))), rng.generate()) + "%";
        const std::u32string wanted = textreference::folded(textreference::decode(pattern));
        const auto likes = std::count_if(foldedNames.begin(), foldedNames.end(),
                                         [&](const std::u32string& n) { return textreference::like(n, wanted); });
        ASSERT_EQ(count(like, pattern), likes) << qPrintable(show(pattern));
    }
}

// A byte order mark is a character wherever it stands: a name that begins
// with one is not equal to the name without it, whether its accents are
// composed or not.
TEST(TextCompare, AByteOrderMarkAtTheStartIsACharacter)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray composed = QStringLiteral(u"café").toUtf8();
    const QByteArray decomposed = QStringLiteral(u"cafe\u0301").toUtf8();
    for (const QByteArray& name : {composed, decomposed}) {
        // After every text that starts with a letter, as U+FEFF sorts.
        EXPECT_EQ(compareUtf8(bom + name, composed), 1) << qPrintable(show(bom + name));
        EXPECT_EQ(compareUtf8(bom + name, bom + composed), 0) << qPrintable(show(bom + name));
        EXPECT_EQ(jet::compareNoCase(QChar(0xFEFF) + QString::fromUtf8(name), QString::fromUtf8(composed)), 1);
        EXPECT_FALSE(jet::like(QChar(0xFEFF) + QString::fromUtf8(name), QStringLiteral(u"café")));
        EXPECT_TRUE(jet::like(QChar(0xFEFF) + QString::fromUtf8(name), QStringLiteral(u"\uFEFFCAFÉ")));
    }
}

// A letter that differs only in case before a combining mark may make another
// letter with it ("I" and a dot above are one letter, "i" and the dot stay
// two): JET_NOCASE reads such a start in form C instead of taking it as equal.
TEST(TextCompare, ALetterDifferingInCaseBeforeAMarkComparesWithTheMark)
{
    const char16_t* pairs[][2] = {{u"I\u0307", u"i\u0307"},
                                  {u"abI\u0307x", u"ABi\u0307X"},
                                  {u"\u030Aii\u0307", u"\u030AII\u0307"},
                                  {u"_I\u0334\u0307", u"_i\u0334\u0307"}};
    for (const auto& pair : pairs) {
        const QString a = QString::fromUtf16(pair[0]), b = QString::fromUtf16(pair[1]);
        const int expected = textreference::compare(a, b);
        ASSERT_NE(expected, 0) << qPrintable(show(a.toUtf8()));
        EXPECT_EQ(compareUtf8(a.toUtf8(), b.toUtf8()), expected) << qPrintable(show(a.toUtf8()));
        EXPECT_EQ(compareUtf8(b.toUtf8(), a.toUtf8()), -expected) << qPrintable(show(a.toUtf8()));
        EXPECT_EQ(jet::compareNoCase(a, b), expected) << qPrintable(show(a.toUtf8()));
    }
}

// Runs of combining marks after a letter some of them join, in any order of
// their classes (one class; two classes descending, as a crafted picture's
// Model may hold them; every class descending), at growing lengths: read as
// normalizing the text, by LIKE and JET_NOCASE through SQL too. (That a run
// costs its length is bench_search's "long runs of marks".)
TEST(TextCompare, RunsOfMarksOfAnyLengthReadAsNormalizingThem)
{
    std::map<int, char32_t> byClass; // the first mark of each class
    for (char32_t c = 0x300; c < 0x30000; ++c) {
        if (const int cc = QChar::combiningClass(c))
            byClass.try_emplace(cc, c);
    }
    std::u32string everyClass;
    for (auto it = byClass.rbegin(); it != byClass.rend(); ++it)
        everyClass += it->second;
    ASSERT_GT(everyClass.size(), 50u);
    const struct {
        const char* name;
        std::u32string marks; // repeated
    } kinds[] = {{"one class", U"\u0301"}, {"two classes descending", U"\u0301\u0316"}, {"every class", everyClass}};

    QTemporaryDir dir;
    Connection c;
    openNewForUserQueries(c, dir);
    Statement s = c.prepare(QStringLiteral("SELECT CAST(?1 AS TEXT) LIKE CAST(?2 AS TEXT), CAST(?1 AS TEXT) LIKE '%ü%',"
                                           " CAST(?1 AS TEXT) LIKE '%B', CAST(?1 AS TEXT) = CAST(?2 AS TEXT) COLLATE JET_NOCASE"));
    for (const auto& kind : kinds) {
        for (const int length : {1, 2, 3, 10, 100, 1000, 4000}) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << length << " marks");
            std::u32string text = U"a";
            for (int i = 0; i < length; ++i)
                text += kind.marks[size_t(i) % kind.marks.size()];
            text += U"b";
            const QString q = QString::fromStdU32String(text);
            const QString other = q.normalized(QString::NormalizationForm_C).toUpper();
            ASSERT_EQ(foldedFast(q.toUtf8()), textreference::folded(q));
            EXPECT_EQ(compareUtf8(q.toUtf8(), other.toUtf8()), 0);
            EXPECT_EQ(jet::compareNoCase(q, other), 0);
            s.reset();
            s.bind(1, q.toUtf8()).bind(2, other.toUtf8());
            ASSERT_TRUE(s.step());
            EXPECT_EQ(s.integer(0), 1);
            EXPECT_EQ(s.integer(1), 0);
            EXPECT_EQ(s.integer(2), 1);
            EXPECT_EQ(s.integer(3), 1);
        }
    }
}

// A comparison reading a value of megabytes gives its thread turns as it goes;
// a turn that stops it ends it there and the statement as interrupted, and
// the next run of the statement reads on as before.
TEST(TextCompare, ALongComparisonTakesTurnsAndATurnStopsIt)
{
    QTemporaryDir dir;
    Connection c;
    c.create(dir.filePath(QStringLiteral("t.kvr")));
    c.exec(QStringLiteral("CREATE TABLE Two (x); INSERT INTO Two VALUES (1), (2)"));
    c.close();
    c.open(dir.filePath(QStringLiteral("t.kvr")), Access::UserQueries); // LIKE as like()
    const auto repeat = [](const QString& piece, int times) { return piece.repeated(times).toUtf8(); };
    const QByteArray marks = repeat(QStringLiteral(u"\u0301\u0316"), 80000);
    const QByteArray ascii = repeat(QStringLiteral("a"), 300000);
    const QByteArray decomposed = repeat(QStringLiteral(u"e\u0301"), 80000);
    const char* like = "SELECT CAST(?1 AS TEXT) LIKE CAST(?2 AS TEXT) FROM Two";
    const char* nocase = "SELECT CAST(?1 AS TEXT) = CAST(?2 AS TEXT) COLLATE JET_NOCASE FROM Two";
    const struct {
        const char* name;
        const char* sql;
        QByteArray first, second;
        int expected;
    } cases[] = {
        {"LIKE, ASCII, a word", like, ascii + "Canon", "%canon%", 1},
        {"LIKE, ASCII, a pattern", like, ascii, "%a_b%", 0},
        {"LIKE, accents, a word with one", like, decomposed + "NOE\xCC\x81", QStringLiteral(u"%noé%").toUtf8(), 1},
        {"LIKE, Cyrillic, a word of it", like, repeat(QStringLiteral(u"Москва "), 40000) + QStringLiteral(u"СОЛОВЕЙ").toUtf8(),
         QStringLiteral(u"%соловей%").toUtf8(), 1},
        {"LIKE, accents, a word whose letter stands everywhere", like, decomposed, QStringLiteral(u"%éx%").toUtf8(), 0},
        {"LIKE, a run of marks", like, "Canon" + marks, QStringLiteral(u"%ü%").toUtf8(), 0},
        {"JET_NOCASE, ASCII", nocase, ascii, ascii.toUpper(), 1},
        {"JET_NOCASE, a run of marks", nocase, "Canon" + marks, "CANON" + marks, 1},
        {"JET_NOCASE, accents", nocase, decomposed, repeat(QStringLiteral(u"É"), 80000), 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Statement s = c.prepare(QString::fromLatin1(k.sql));
        const auto run = [&] {
            s.reset();
            s.bind(1, k.first).bind(2, k.second);
            std::vector<qint64> rows;
            while (s.step())
                rows.push_back(s.integer(0));
            return rows;
        };
        const std::vector<qint64> expected(2, k.expected);
        int turns = 0;
        {
            const folded::Turns counted([&] { ++turns; });
            EXPECT_EQ(run(), expected);
        }
        EXPECT_GE(turns, 4) << "two or more in each of the two comparisons";
        turns = 0;
        {
            const jet::StatementStop stop(c.handle());
            const folded::Turns stopping([&] {
                ++turns;
                stop.now();
            });
            try {
                run();
                ADD_FAILURE() << "not stopped";
            } catch (const Error& e) {
                EXPECT_EQ(e.description(), QStringLiteral("interrupted"));
            }
        }
        EXPECT_EQ(turns, 1) << "the comparison ended at its first turn";
        EXPECT_EQ(run(), expected);
    }
}

// LIKE with ESCAPE reads its pattern and the escape alike in form C: an "e"
// that a mark makes "é" is no escape "e", and a decomposed "é" is an escape
// "é". The escape is matched as typed, never folded.
TEST(TextCompare, LikeReadsPatternAndEscapeAlikeInFormC)
{
    QTemporaryDir dir;
    Connection c;
    openNewForUserQueries(c, dir);
    Statement s = c.prepare(QStringLiteral("SELECT CAST(?1 AS TEXT) LIKE CAST(?2 AS TEXT) ESCAPE CAST(?3 AS TEXT)"));
    const struct {
        const char16_t* value;
        const char16_t* pattern;
        const char16_t* escape;
        int expected;
    } cases[] = {
        {u"cé", u"ce\u0301", u"e", 1},
        {u"ce\u0301", u"ce\u0301", u"e", 1},
        {u"cÉ", u"CE\u0301", u"E", 1},
        {u"a%", u"ae\u0301%", u"é", 1},
        {u"a%", u"ae\u0301%", u"e\u0301", 1},
        {u"aé%", u"ae\u0301%", u"é", 0},
        {u"a%", u"a\u00e9%", u"e\u0301", 1},
        {u"aé", u"a\u00e9%", u"e", 1}, // no "e" in form C: "%" is a wildcard
        {u"éz", u"e\u0301_", u"e", 1},
        {u"_", u"e\u0301_", u"é", 1},
        {u"x", u"e\u0301_", u"é", 0},
        {u"Å", u"!A\u030A", u"!", 1}, // the escaped letter with the mark that joins it
        {u"Å%", u"A!\u030A%", u"!", 0}, // a mark after the escape joins nothing before it
        {u"x%", u"xX%", u"X", 1},
        {u"X%", u"xX%", u"X", 1},
        {u"xyz", u"xX%", u"X", 0},
        {u"e%", u"ee%", u"e", 1},
        {u"ex", u"\u0301e%", u"\u0301", 1}, // a lone mark as escape
        {u"é", u"\u0301e%", u"\u0301", 0},
        {u"x\u0301%", u"x\u0301\u0301%", u"\u0301", 1},
    };
    for (const auto& k : cases) {
        const QString value = QString::fromUtf16(k.value), pattern = QString::fromUtf16(k.pattern);
        SCOPED_TRACE(testing::Message() << qPrintable(show(value.toUtf8())) << " LIKE " << qPrintable(show(pattern.toUtf8()))
                                        << " ESCAPE " << qPrintable(show(QString::fromUtf16(k.escape).toUtf8())));
        s.reset();
        s.bind(1, value).bind(2, pattern).bind(3, QString::fromUtf16(k.escape));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.integer(0), k.expected);
    }
}

// A comparison of JET_NOCASE cut short by a stop ends its statement at once:
// whichever way the statement uses its answer (a test of equality or of
// order, a sort), no row resting on it is written anywhere.
TEST(TextCompare, AComparisonCutShortByAStopWritesNoRow)
{
    QTemporaryDir dir;
    Connection c;
    c.create(dir.filePath(QStringLiteral("t.kvr")));
    c.exec(QStringLiteral("CREATE TABLE Two (x, t TEXT); CREATE TABLE Got (x)"));
    const QString a = QString(300000, QLatin1Char('a')) + QLatin1Char('b');
    const QString differs = QString(300000, QLatin1Char('A')) + QLatin1Char('c'); // at the end
    const QString same = QString(300000, QLatin1Char('A')) + QLatin1Char('B');
    Statement fill = c.prepare(QStringLiteral("INSERT INTO Two VALUES (1, ?1), (2, ?1)"));
    fill.bind(1, a).run();
    int written = 0;
    sqlite3_update_hook(
        c.handle(), [](void* n, int, const char*, const char*, sqlite3_int64) { ++*static_cast<int*>(n); }, &written);
    const struct {
        const char* condition;
        QString second;
    } cases[] = {
        {"WHERE t = ?1 COLLATE JET_NOCASE", differs},
        {"WHERE t COLLATE JET_NOCASE IN (?1, 'x')", differs},
        {"WHERE t <> ?1 COLLATE JET_NOCASE", same},
        {"WHERE NOT (t = ?1 COLLATE JET_NOCASE)", same},
        {"WHERE t < ?1 COLLATE JET_NOCASE", same},
        {"WHERE t > ?1 COLLATE JET_NOCASE", same},
        {"WHERE t >= ?1 COLLATE JET_NOCASE", differs},
        {"ORDER BY t || x COLLATE JET_NOCASE", QString()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.condition);
        Statement s = c.prepare(QStringLiteral("INSERT INTO Got SELECT x FROM Two %1").arg(QLatin1String(k.condition)));
        if (!k.second.isNull())
            s.bind(1, k.second);
        s.run();
        EXPECT_EQ(written, k.second.isNull() ? 2 : 0) << "unstopped";
        c.exec(QStringLiteral("DELETE FROM Got"));
        written = 0;
        s.reset();
        int turns = 0;
        {
            const jet::StatementStop stop(c.handle());
            const folded::Turns stopping([&] {
                ++turns;
                stop.now();
            });
            EXPECT_THROW(s.run(), Error);
        }
        EXPECT_EQ(turns, 1);
        EXPECT_EQ(written, 0);
        written = 0;
    }
}

// Terms of every script (none with an ASCII letter but where marked), found by
// LIKE through SQL as the slow way finds them: at the start, in the middle and
// at the end of names of that script and beside near misses (another letter
// with the same accent, the same letter with another or none, a letter that
// composes with what follows), each name composed, decomposed, in capitals
// and mixed (the term in the other form), each term in every form, in all
// four shapes of a plain pattern.
TEST(TextCompare, TermsOfEveryScriptAreFoundAsNormalizingThem)
{
    const struct {
        const char* script;
        std::vector<const char16_t*> terms, names;
    } scripts[] = {
        {"Latin", {u"é", u"ếü", u"noé", u"ǖ", u"\u0301"},
         {u"café crème", u"canción", u"ẹ\u0301 e\u0301\u0323 e\u0331\u0301", u"É\u0341 ế ü\u0304", u"naïve façade",
          u"x\u0301y"}},
        {"Cyrillic", {u"соловей", u"й", u"ёж"},
         {u"Соловей-разбойник", u"Пётр Чайковский", u"и\u0306 е\u0308ж", u"СОЛОВЕИ"}},
        {"Greek", {u"ορφέας", u"ά", u"ΐ", u"σ"},
         {u"Ο ΟΡΦΈΑΣ", u"\u1F71\u1FBB καλά", u"ι\u0308\u0301 ϊ\u0301", u"Ὀδυσσεύς"}},
        {"Chinese", {u"长城", u"豈"}, {u"万里长城", u"\uF900 更", u"长 城"}},
        {"Hangul", {u"각", u"가", u"\u11A8"}, {u"가\u11A8 갂", u"\u1100\u1161\u11A8", u"한국어 가나다"}},
        {"Arabic", {u"أندلس", u"آ"}, {u"الأندلس", u"ا\u0654ندلس ا\u0653", u"القرآن"}},
        {"Devanagari", {u"ग़ज़ल", u"ऩ", u"क़"}, {u"ग़ज़लें", u"\u095A\u095Bल", u"न\u093C \u0929 \u0958", u"कहानी"}},
        {"others", {u"\uFFFD", u"\U00010428", u"ß"}, {u"\U00010400x", u"\xE9 broken", u"STRAẞE strasse"}},
    };
    const auto forms = [](const QString& s) {
        return QList<QString>{s.normalized(QString::NormalizationForm_C), s.normalized(QString::NormalizationForm_D),
                              s.toUpper().normalized(QString::NormalizationForm_D), s.toUpper()};
    };
    QTemporaryDir dir;
    Connection c;
    c.create(dir.filePath(QStringLiteral("t.kvr")));
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.script);
        c.exec(QStringLiteral("DROP TABLE IF EXISTS W; CREATE TABLE W (ID INTEGER PRIMARY KEY, Name TEXT)"));
        Statement insert = c.prepare(QStringLiteral("INSERT INTO W (ID, Name) VALUES (?, CAST(? AS TEXT))"));
        QList<QByteArray> values;
        const auto add = [&](const QByteArray& v) {
            insert.reset();
            insert.bind(1, qint64(values.size())).bind(2, v).run();
            values << v;
        };
        for (const char16_t* n : script.names) {
            const QString name = QString::fromUtf16(n);
            for (const QString& form : forms(name))
                add(form.toUtf8());
            for (const char16_t* t : script.terms) {
                const QString term = QString::fromUtf16(t);
                const QString d = term.normalized(QString::NormalizationForm_D);
                for (const QString& v : {term + name, name + term, name.left(2) + term + name.mid(2), term,
                                         name + d + name, d.toUpper() + name})
                    for (const QString& form : forms(v))
                        add(form.toUtf8());
                // Mixed: the term in the other form than the name.
                add((name.normalized(QString::NormalizationForm_D) + term.normalized(QString::NormalizationForm_C)).toUtf8());
                add((name.normalized(QString::NormalizationForm_C) + d).toUtf8());
            }
        }
        add(QByteArray("\xE9\x80 \xCC\x81\xC3"));
        std::vector<std::u32string> folded;
        for (const QByteArray& v : values)
            folded.push_back(textreference::folded(textreference::decode(v)));
        // The program's LIKE by its own name, as the program's own statements call it where they write.
        Statement like = c.prepare(QStringLiteral("SELECT ID FROM W WHERE %1(CAST(? AS TEXT), Name) ORDER BY ID")
                                       .arg(QLatin1String(jet::kLike)));
        for (const char16_t* t : script.terms) {
            for (const QString& term : forms(QString::fromUtf16(t))) {
                for (const QString& pattern : {QLatin1Char('%') + term + QLatin1Char('%'), term + QLatin1Char('%'),
                                               QLatin1Char('%') + term, term}) {
                    const std::u32string wanted = textreference::folded(pattern);
                    std::vector<qint64> expected, got;
                    for (size_t i = 0; i < folded.size(); ++i) {
                        if (textreference::like(folded[i], wanted))
                            expected.push_back(qint64(i));
                    }
                    like.reset();
                    like.bind(1, pattern.toUtf8());
                    while (like.step())
                        got.push_back(like.integer(0));
                    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
                    const qint64 differs = g == got.end() ? (e == expected.end() ? -1 : *e)
                                                          : (e == expected.end() ? *g : std::min(*g, *e));
                    EXPECT_EQ(differs, -1) << qPrintable(show(values.value(differs))) << " LIKE "
                                           << qPrintable(show(pattern.toUtf8())) << ": "
                                           << (g != got.end() && *g == differs ? "found" : "not found");
                    EXPECT_FALSE(expected.empty()) << qPrintable(show(pattern.toUtf8())) << " is found somewhere";
                    for (size_t i = 0; i < folded.size(); i += 7) {
                        ASSERT_EQ(jet::like(textreference::decode(values[qsizetype(i)]), pattern),
                                  textreference::like(folded[i], wanted))
                            << qPrintable(show(values[qsizetype(i)])) << " LIKE " << qPrintable(show(pattern.toUtf8()));
                    }
                }
            }
        }
    }
}
