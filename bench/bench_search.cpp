// The find window's search over a catalogue of 1,000,000 file rows on 500
// disks, through the whole road (the engine's dialect translated, the query on
// the search's own connection, the rows read into records and the result list's
// model filled and sorted), beside bare reads of the same rows through the C API
// on a plain connection with the engine's built-in LIKE:
//   1. a selective free-text search (a few hundred hits) against a bare
//      LIKE '%term%' count;
//   2. a search with 100,000 hits against the bare SELECT of those rows;
//   3. the selective search again on names with accents (every name has one):
//      all decomposed (as a Mac writes them), all composed, and mixed (three
//      in ten decomposed), each against the bare count on the same names, and
//      the search with 100,000 hits on the decomposed names, and a selective
//      term with an accent ("noé", whose letters "no" every name holds)
//      against the bare LIKE count of it;
//   4. notes that hold long runs of combining marks of two classes in
//      descending order (as a crafted picture's Model may), searched for "ü",
//      against the same search over notes of composed letters as long.
//   5. names in one script each (Latin letters, Cyrillic, Greek, Chinese,
//      Arabic, Devanagari), composed and, where the script has
//      decompositions, decomposed: a selective search for a term of that
//      script without ASCII letters (a few hundred hits) against the bare
//      LIKE count of it on the same names.
//   6. a free-text "mp3" that every one of 2,000,000 names holds, through the
//      search window itself: time, the peak memory above what the process held
//      before, per hit, and the longest time the window's thread went without
//      its events, beside the bare SELECT of those rows.
//   bench_search [rows [catalogue [hits]]]   (existing catalogue files are
//   reused; the ones with accents, with marks, in other scripts and with many
//   hits lie beside the first, named after it; hits 0 leaves out step 6)

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/search/criteria.h"
#include "app/search/frmfindfiles.h"
#include "app/search/results.h"
#include "app/search/searchrunner.h"
#include "platform/db/database.h"
#include "platform/db/jetsql.h"
#include "bench/benchmeasure.h"
#include "bench/silentdialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>

namespace {

constexpr int kDisks = 500;

enum class Names { Plain, Composed, Decomposed, Mixed };

// A catalogue of `rows` files on kDisks disks, the n-th named name(n, d, i)
// (i-th on disk d).
void fill(const QString& path, int rows, const std::function<QString(int, int, int)>& name)
{
    tarnell::catalogue::schema::writeTemplate(path);
    auto db = tarnell::catalogue::ConnectCatalog(path, QString());
    tarnell::db::Transaction t(*db);
    auto disk = db->prepare(QStringLiteral(
        "INSERT INTO CDS (nID, SerialNO, Title, Description, DiskType, CatID) VALUES (?, ?, ?, NULL, 'CD-ROM', 1)"));
    for (int d = 1; d <= kDisks; ++d) {
        disk.bindAll(d, 100000 + d, QStringLiteral("Disk number %1").arg(d));
        disk.run();
        disk.reset();
    }
    auto file = db->prepare(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, CreatedDate, ModifiedDate, SIZE, EXT)"
        " VALUES (?, ?, ?, 0, 0, ?, '2024-03-04 05:06:07', '2024-03-04 05:06:07', ?, 'mp3')"));
    const int perDisk = rows / kDisks;
    for (int d = 1; d <= kDisks; ++d) {
        for (int i = 0; i < perDisk; ++i) {
            const int n = (d - 1) * perDisk + i;
            file.bindAll(100000 + d, name(n, d, i), QStringLiteral("\\Folder %1\\Sub\\").arg(i % 40), i % 40,
                         double((qint64(n) * 7919) % 9000000));
            file.run();
            file.reset();
        }
    }
    t.commit();
}

void build(const QString& path, int rows, Names kind = Names::Plain)
{
    const char* words[] = {"holiday", "music", "letter", "backup", "photo", "report", "invoice", "track"};
    const char16_t* accented[] = {u"vacances d'été", u"musique à écouter", u"lettre à Zoë", u"sauvegarde générale",
                                  u"photo de Noël", u"rapport résumé", u"facture Müller", u"piste café"};
    fill(path, rows, [&](int n, int d, int i) {
        const QString word =
            kind == Names::Plain ? QString::fromLatin1(words[n % 8]) : QString::fromUtf16(accented[n % 8]);
        QString name = QStringLiteral("%1 %2 no %3.mp3").arg(word).arg(d).arg(i);
        if (n % 10 == 3)
            name.prepend(QStringLiteral("Common ")); // 100,000 of 1,000,000
        if (n % 3331 == 17)
            name.prepend(QStringLiteral("Zanzibar ")); // a few hundred
        if (kind != Names::Plain && n % 3331 == 1700)
            name.prepend(QStringLiteral("Noé ")); // a few hundred
        if (kind == Names::Decomposed || (kind == Names::Mixed && n % 10 < 3))
            name = name.normalized(QString::NormalizationForm_D);
        return name;
    });
}

constexpr int kLongNotes = 50;
constexpr int kLongNoteMarks = 20000;

// Notes of "Canon" and a long run of marks whose classes descend (acute 230,
// grave below 220, one after the other) on disk 1, and of "Canon" and as many
// composed letters (two bytes each, as a mark) on disk 2.
void buildLongRuns(const QString& path)
{
    tarnell::catalogue::schema::writeTemplate(path);
    auto db = tarnell::catalogue::ConnectCatalog(path, QString());
    tarnell::db::Transaction t(*db);
    db->exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (1, 1, 'Marks', 'CD-ROM', 1),"
                            " (2, 2, 'Letters', 'CD-ROM', 1)"));
    auto file = db->prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, Note)"
                                           " VALUES (?, ?, '\\', 0, 0, 0, ?)"));
    QString marks = QStringLiteral("Canon"), letters = QStringLiteral("Canon");
    for (int i = 0; i < kLongNoteMarks; ++i) {
        marks += QChar(i % 2 ? 0x0316 : 0x0301);
        letters += QChar(0x00E9);
    }
    for (int serial : {1, 2}) {
        for (int i = 0; i < kLongNotes; ++i) {
            file.bindAll(serial, QStringLiteral("picture %1.tif").arg(i), serial == 1 ? marks : letters);
            file.run();
            file.reset();
        }
    }
    t.commit();
}

// Reads every row and every column of a statement on a plain connection.
double bare(const QString& path, const QByteArray& sql, qint64& rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(db));
    rows = 0;
    qint64 sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            sqlite3_column_text(st, c);
            sink += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return sink >= 0 ? ms : 0;
}

// The whole road: statement text to a sorted result model.
double road(SearchRunner& runner, const QString& sql, qint64& rows)
{
    QElapsedTimer t;
    t.start();
    SearchRunner::Outcome out = runner.run(sql);
    if (out.error)
        std::fprintf(stderr, "road: %s\n", qPrintable(out.error->boxText()));
    ResultModel model;
    model.setSort(1, 1); // the list's sort of a first opening: "Size", descending
    model.setStore(std::move(out.records));
    rows = model.rowCount();
    return double(t.nsecsElapsed()) / 1e6;
}

SearchCriteria::FreeText freeText(const QString& text, bool allDefaultFields)
{
    SearchCriteria::FreeText c;
    c.text = text;
    c.fields = {true, allDefaultFields, allDefaultFields, allDefaultFields, allDefaultFields, allDefaultFields, false,
                false};
    return c;
}

// Opens the catalogue the searches run on, made first when missing; `what`
// tells what it holds.
void openMade(const QString& path, const std::function<void()>& make, const QString& what)
{
    if (!QFile::exists(path)) {
        QElapsedTimer buildTime;
        buildTime.start();
        make();
        std::printf("catalogue %s: %s, built in %.1f s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(what),
                    double(buildTime.elapsed()) / 1000);
    }
    Globals::CatalogConnection.reset();
    Globals::CurrentCatalogPath = path;
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, QString());
}


// User SQL with PATHS on the right of a LEFT JOIN and a selective condition on
// the disks (one disk of 500, its 2,000 files): on a connection for user
// queries, every row and column read, against the same statement on a plain
// connection to the plain tables.
void leftJoinOnTheRight(const QString& path)
{
    const QString sql = QStringLiteral("SELECT CDS.*, Paths.* FROM CDS LEFT JOIN Paths ON CDS.SerialNO = Paths.SerialNO "
                                       "WHERE CDS.nID = 250");
    tarnell::db::Connection users;
    users.open(path, tarnell::db::Access::UserQueries);
    double shadowed = 1e300, plain = 1e300;
    qint64 rows = 0, plainRows = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        tarnell::db::Statement s = users.prepareUserQuery(sql);
        qint64 n = 0, sink = 0;
        while (s.step()) {
            ++n;
            for (int c = 0; c < s.columnCount(); ++c) {
                sqlite3_column_text(s.handle(), c);
                sink += sqlite3_column_bytes(s.handle(), c);
            }
        }
        shadowed = std::min(shadowed, sink >= 0 ? double(t.nsecsElapsed()) / 1e6 : 0);
        rows = n;
        plain = std::min(plain, bare(path, tarnell::db::jetsql::translate(sql).toUtf8(), plainRows));
    }
    std::printf("user SQL, PATHS on the right of a LEFT JOIN: %.1f ms (%.2f x); plain tables %.1f ms, %lld rows (%lld)\n",
                shadowed, shadowed / plain, plain, (long long)rows, (long long)plainRows);
    std::fflush(stdout);
}

// Statements of about 1 MB translated: joins, "&" and parentheses, each read
// in time proportional to its length.
void longStatements()
{
    QString rightJoins = QStringLiteral("SELECT * FROM T0");
    for (int i = 1; rightJoins.size() < 1000000; ++i)
        rightJoins += QStringLiteral(" RIGHT JOIN T%1 ON T%1.k = T0.k").arg(i);
    QString concatenated = QStringLiteral("SELECT a");
    while (concatenated.size() < 1000000)
        concatenated += QStringLiteral(" & b");
    QString nested = QStringLiteral("SELECT * FROM CDS WHERE ") + QString(250000, QLatin1Char('('))
        + QStringLiteral("Title & 'a' = 'b'") + QString(250000, QLatin1Char(')'));
    QString comments = QStringLiteral("SELECT TOP 1 a FROM T");
    while (comments.size() < 1000000)
        comments += QStringLiteral(" UNION SELECT TOP 1 a FROM T /* a comment */");
    const struct {
        const char* name;
        const QString& sql;
    } kinds[] = {{"RIGHT JOINs", rightJoins}, {"&s", concatenated}, {"parentheses", nested}, {"TOPs", comments}};
    std::printf("translation of 1 MB statements:");
    for (const auto& k : kinds) {
        QElapsedTimer t;
        t.start();
        const QString out = tarnell::db::jetsql::translate(k.sql);
        std::printf(" %s %.1f ms%s", k.name, double(t.nsecsElapsed()) / 1e6, out.isEmpty() ? " (empty)" : "");
    }
    std::printf("\n");
    std::fflush(stdout);
}

QString fileRows(int rows) { return QStringLiteral("%1 file rows on %2 disks").arg(rows).arg(kDisks); }

void openCatalogue(const QString& path, int rows, Names kind, bool longRuns = false)
{
    if (longRuns)
        openMade(path, [&] { buildLongRuns(path); }, QStringLiteral("%1 notes on each of 2 disks").arg(kLongNotes));
    else
        openMade(path, [&] { build(path, rows, kind); }, fileRows(rows));
}

// Names in one script: two of its words, a number and an extension; every
// 3331st name holds the term's word, which no other name holds.
struct Script {
    const char* name;
    const char16_t* term;    // what is searched for, no ASCII letter in it
    const char16_t* holder;  // the word that holds it
    const char16_t* words[8];
    bool decomposes;         // whether form D changes its names
};

const Script kScripts[] = {
    {"Latin", u"é", u"René",
     {u"canción de otoño", u"crème fraîche", u"Müller und Söhne", u"São João", u"smörgåsbord", u"Łódź i Kraków",
      u"naïve façade", u"Ångström ölçüsü"},
     true},
    {"Cyrillic", u"соловей", u"Соловей",
     {u"Москва летом", u"Пётр Чайковский", u"зимний вечер", u"Лебединое озеро", u"Щелкунчик", u"Евгений Онегин",
      u"Война и мир", u"Жар-птица"},
     true},
    {"Greek", u"ορφέας", u"ΟΡΦΈΑΣ",
     {u"Καλημέρα κόσμε", u"Ωδή στη θάλασσα", u"Ελληνικά τραγούδια", u"Μουσική της Αθήνας", u"Ταξίδι στην Κρήτη",
      u"Ζορμπάς ο Έλληνας", u"Ηλιοβασίλεμα", u"Φωτογραφίες από τη Ρόδο"},
     true},
    {"Chinese", u"长城", u"长城",
     {u"春天的音乐", u"北京照片", u"家庭录像", u"旅行日记", u"我的文档", u"工作报告", u"学习资料", u"电影收藏"}, false},
    {"Arabic", u"أندلس", u"الأندلس",
     {u"موسيقى عربية", u"صور العائلة", u"رحلة إلى القاهرة", u"أغاني قديمة", u"تقرير سنوي", u"مؤتمر الشباب",
      u"تلاوة القرآن", u"رسائل الأصدقاء"},
     true},
    {"Devanagari", u"ग़ज़ल", u"ग़ज़लें",
     {u"संगीत संग्रह", u"परिवार की तस्वीरें", u"यात्रा डायरी", u"कार्य रिपोर्ट", u"पुरानी फ़िल्में", u"मेरे दस्तावेज़",
      u"ऩई धुन", u"तमिऴ गीत"},
     true},
};

void buildScript(const QString& path, int rows, const Script& script, QString::NormalizationForm form)
{
    fill(path, rows, [&](int n, int, int) {
        QString name = QStringLiteral("%1 %2 %3.mp3")
                           .arg(QString::fromUtf16(script.words[n % 8]), QString::fromUtf16(script.words[(n / 8) % 8]))
                           .arg(n);
        if (n % 3331 == 1700)
            name.prepend(QString::fromUtf16(script.holder) + QLatin1Char(' '));
        return name.normalized(form);
    });
}

// "term in <script>, <form> names": the whole road of a selective search for
// the script's term against the bare LIKE count of it (in the names' form).
void benchScripts(const QString& path, int rows, SearchRunner& runner)
{
    std::printf("5. names in other scripts, \"Filename\" only, a term without ASCII letters against the bare LIKE"
                " count\n");
    for (const Script& script : kScripts) {
        for (const auto form : {QString::NormalizationForm_C, QString::NormalizationForm_D}) {
            if (form == QString::NormalizationForm_D && !script.decomposes)
                continue;
            const char* label = form == QString::NormalizationForm_C ? "composed" : "decomposed";
            const QString scriptPath =
                path + QStringLiteral(".%1.%2").arg(QString::fromLatin1(script.name).toLower(), QLatin1String(label));
            openMade(scriptPath, [&] { buildScript(scriptPath, rows, script, form); }, fileRows(rows));
            const QString term = QString::fromUtf16(script.term);
            const QString statement = SearchCriteria::freeTextStatement(freeText(term, false));
            const QByteArray count =
                "SELECT count(*) FROM PATHS WHERE Filename LIKE '%" + term.normalized(form).toUtf8() + "%'";
            double bareTerm = 1e300, roadTerm = 1e300;
            qint64 found = 0, counted = 0;
            for (int round = 0; round < 3; ++round) {
                bareTerm = std::min(bareTerm, bare(scriptPath, count, counted));
                roadTerm = std::min(roadTerm, road(runner, statement, found));
            }
            std::printf("   term in %s, %s names: %.1f ms (%.2f x); bare LIKE count %.1f ms, %lld hits\n", script.name,
                        label, roadTerm, roadTerm / bareTerm, bareTerm, (long long)found);
            std::fflush(stdout);
        }
    }
}

// The bytes the process holds on the heap now.
std::size_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A search that every name answers, run by the search window as the user runs
// it, on a catalogue of `hits` names.
void manyHits(const QString& path, int hits)
{
    openCatalogue(path, hits, Names::Plain);
    SearchCriteria::FreeText c = freeText(QStringLiteral("mp3"), false);
    c.excludeEmpty = false;
    const QString sql = SearchCriteria::freeTextStatement(c);

    // The window's boxes (the sound device it may not find) answer at once.
    benchdialogs::Silent silent;
    tarnell::dialogs::install(&silent);
    frmFindFiles* w = frmFindFiles::ShowSearchWindow(nullptr);
    QCoreApplication::processEvents();
    benchmeasure::GapMeter gaps;
    QCoreApplication::processEvents();
    const long before = benchmeasure::statusKb("VmRSS");
    const std::size_t heapBefore = heapBytes();
    benchmeasure::resetPeak();
    gaps.reset();
    QElapsedTimer t;
    t.start();
    w->SearchNow(sql);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const double searchGapMs = gaps.longestMs();
    // The list shown with its hits, as the window paints it next.
    QElapsedTimer paint;
    paint.start();
    w->List1->viewport()->repaint();
    QCoreApplication::processEvents();
    const double paintMs = double(paint.nsecsElapsed()) / 1e6;
    const double gapMs = gaps.longestMs();
    const long peak = benchmeasure::peakKb();
    const double held = double(heapBytes()) - double(heapBefore);
    const qint64 found = w->results()->rowCount();
    // The bare read after the search: what it frees would otherwise be the
    // memory the search reuses.
    qint64 bareRows = 0;
    const double bareMs = bare(path, tarnell::db::jetsql::translate(sql).toUtf8(), bareRows);
    const QLocale english(QLocale::English);
    std::printf("6. search of %s hits: %.2f s, %.0f bytes a hit, longest gap %.0f ms\n",
                qPrintable(english.toString(found)), seconds, double(peak - before) * 1024.0 / double(std::max<qint64>(found, 1)),
                gapMs);
    std::printf("   (peak above the start %.0f MB, the list holds %.0f bytes a hit; bare SELECT of %s rows %.2f s, %.2f x)\n",
                double(peak - before) / 1024.0, held / double(std::max<qint64>(found, 1)),
                qPrintable(english.toString(bareRows)), bareMs / 1000.0, seconds * 1000.0 / bareMs);
    std::printf("   (longest gap %.0f ms during the search, the list's first paint %.0f ms)\n", searchGapMs, paintMs);
    std::fflush(stdout);
    w->results()->clear();
    delete w;
    tarnell::dialogs::install(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // The search window's settings and result cache go to folders of the run's own.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int manyHitsRows = argc > 3 ? std::atoi(argv[3]) : 2000000;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.kvr"));
    openCatalogue(path, rows, Names::Plain);
    SearchRunner runner;

    const QString selective = SearchCriteria::freeTextStatement(freeText(QStringLiteral("zanzibar"), false));
    const QString selectiveAll = SearchCriteria::freeTextStatement(freeText(QStringLiteral("zanzibar"), true));
    // Without "Exclude empty folders" (its LEN is not a function of a plain
    // connection), so both sides run the same statement.
    SearchCriteria::FreeText common = freeText(QStringLiteral("common"), false);
    common.excludeEmpty = false;
    const QString many = SearchCriteria::freeTextStatement(common);
    const QByteArray count = "SELECT count(*) FROM PATHS WHERE Filename LIKE '%zanzibar%'";
    const QByteArray manyBare = tarnell::db::jetsql::translate(many).toUtf8();

    double bareCount = 1e300, roadSelective = 1e300, roadSelectiveAll = 1e300, bareMany = 1e300, roadMany = 1e300;
    qint64 hits = 0, selectiveRows = 0, manyRows = 0, bareRows = 0, allRows = 0;
    for (int round = 0; round < 3; ++round) {
        qint64 counted = 0;
        bareCount = std::min(bareCount, bare(path, count, counted));
        roadSelective = std::min(roadSelective, road(runner, selective, selectiveRows));
        roadSelectiveAll = std::min(roadSelectiveAll, road(runner, selectiveAll, allRows));
        bareMany = std::min(bareMany, bare(path, manyBare, bareRows));
        roadMany = std::min(roadMany, road(runner, many, manyRows));
        hits = counted;
    }
    {
        // The count's single row holds the number of hits.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, count.constData(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            hits = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    std::printf("1. selective search, \"Filename\" only: %lld hits (bare count %lld)\n", (long long)selectiveRows,
                (long long)hits);
    std::printf("   bare LIKE '%%term%%' count (C API): %8.1f ms\n", bareCount);
    std::printf("   whole road:                       %8.1f ms (%.2fx)\n", roadSelective, roadSelective / bareCount);
    std::printf("   whole road, six default fields:   %8.1f ms (%.2fx, %lld hits)\n", roadSelectiveAll,
                roadSelectiveAll / bareCount, (long long)allRows);
    std::printf("2. search with %lld hits (bare SELECT %lld rows)\n", (long long)manyRows, (long long)bareRows);
    std::printf("   bare SELECT of the rows (C API):  %8.1f ms\n", bareMany);
    std::printf("   whole road, list filled:          %8.1f ms (%.2fx)\n", roadMany, roadMany / bareMany);
    std::fflush(stdout);
    leftJoinOnTheRight(path);
    longStatements();

    // The same searches on names with accents, each against the bare count on
    // the same names.
    const struct {
        Names kind;
        const char* suffix;
        const char* label;
    } kinds[] = {{Names::Decomposed, ".decomposed", "decomposed"},
                 {Names::Composed, ".composed", "composed"},
                 {Names::Mixed, ".mixed", "mixed"}};
    const QString accentedTerm = SearchCriteria::freeTextStatement(freeText(QStringLiteral("noé"), false));
    const QByteArray accentedCount = "SELECT count(*) FROM PATHS WHERE Filename LIKE '%noé%'";
    std::printf("3. names with accents, \"Filename\" only, against the bare count on the same names\n");
    for (const auto& k : kinds) {
        const QString accentedPath = path + QLatin1String(k.suffix);
        openCatalogue(accentedPath, rows, k.kind);
        double bareAccented = 1e300, roadAccented = 1e300, bareManyAccented = 1e300, roadManyAccented = 1e300;
        double bareTerm = 1e300, roadTerm = 1e300;
        qint64 found = 0, counted = 0, manyFound = 0, manyCounted = 0, termFound = 0, termCounted = 0;
        for (int round = 0; round < 3; ++round) {
            bareAccented = std::min(bareAccented, bare(accentedPath, count, counted));
            roadAccented = std::min(roadAccented, road(runner, selective, found));
            bareTerm = std::min(bareTerm, bare(accentedPath, accentedCount, termCounted));
            roadTerm = std::min(roadTerm, road(runner, accentedTerm, termFound));
            if (k.kind == Names::Decomposed) {
                bareManyAccented = std::min(bareManyAccented, bare(accentedPath, manyBare, manyCounted));
                roadManyAccented = std::min(roadManyAccented, road(runner, many, manyFound));
            }
        }
        std::printf("   selective search, %s names: %.1f ms (%.2f x); bare count %.1f ms, %lld hits\n", k.label,
                    roadAccented, roadAccented / bareAccented, bareAccented, (long long)found);
        if (k.kind == Names::Decomposed)
            std::printf("   search with %lld hits, decomposed names: %.1f ms (%.2f x); bare SELECT %.1f ms\n",
                        (long long)manyFound, roadManyAccented, roadManyAccented / bareManyAccented, bareManyAccented);
        std::printf("   accented term, %s names: %.1f ms (%.2f x); bare LIKE count %.1f ms, %lld hits\n", k.label, roadTerm,
                    roadTerm / bareTerm, bareTerm, (long long)termFound);
        std::fflush(stdout);
    }

    // Runs of marks: the same search over marks and over composed letters.
    const QString runsPath = path + QLatin1String(".marks");
    openCatalogue(runsPath, 0, Names::Plain, true);
    const QString overMarks = SearchCriteria::builderStatement(QStringLiteral("Paths.SerialNO = 1 AND Paths.Note LIKE '%ü%'"));
    const QString overLetters =
        SearchCriteria::builderStatement(QStringLiteral("Paths.SerialNO = 2 AND Paths.Note LIKE '%ü%'"));
    double roadMarks = 1e300, roadLetters = 1e300;
    for (int round = 0; round < 3; ++round) {
        qint64 none = 0;
        roadMarks = std::min(roadMarks, road(runner, overMarks, none));
        roadLetters = std::min(roadLetters, road(runner, overLetters, none));
    }
    std::printf("4. %d notes of \"Canon\" and %d marks of two classes descending, searched for \"ü\"\n", kLongNotes,
                kLongNoteMarks);
    std::printf("   long runs of marks: %.1f ms (%.2f x); the same over composed letters %.1f ms\n", roadMarks,
                roadMarks / roadLetters, roadLetters);
    std::fflush(stdout);
    benchScripts(path, rows, runner);
    runner.close();
    if (manyHitsRows > 0)
        manyHits(path + QLatin1String(".hits"), manyHitsRows);
    Globals::CatalogConnection.reset();
    return 0;
}
