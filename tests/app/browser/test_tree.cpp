// The disk index window and its folder tree on the offscreen platform.

#include "tests/app/browser/browsertest.h"

#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/toolkit/qltmodule.h"
#include "tests/support/scripteddialogs.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <string_view>

using namespace browsertest;
using tarnell::db::Statement;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// Folder and file rows are tied to their disk by this serial, not by the disk number 12 that the
// caption shows.
constexpr qint32 kSerial = 4711;

// Disk 12 has the root (0) over A (1) and X (5), A over B (2) and D (4), and B over C (3). The
// tests name a node by ROOT plus the folder number, so B is ROOT2, while the root itself is plain
// ROOT. Files lie only in the root and in B, so the other folders serve for empty lists.
class Tree : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        addDisk(12, kSerial, QStringLiteral("Backup"), QStringLiteral("HARDDISK"));
        addFolder(kSerial, 0, -1, QStringLiteral("\\"), true);
        addFolder(kSerial, 1, 0, QStringLiteral("\\A\\"), true);
        addFolder(kSerial, 2, 1, QStringLiteral("\\A\\B\\"), true);
        addFolder(kSerial, 3, 2, QStringLiteral("\\A\\B\\C\\"), false);
        addFolder(kSerial, 4, 1, QStringLiteral("\\A\\D\\"), false);
        // X is the folder whose note must show as a bold name in the tree.
        addFolder(kSerial, 5, 0, QStringLiteral("\\X\\"), false, QStringLiteral("a note"));
        addFile(kSerial, 0, QStringLiteral("\\"), {QStringLiteral("readme.txt"), 10.0});
        addFile(kSerial, 2, QStringLiteral("\\A\\B\\"), {QStringLiteral("b1.txt"), 1.0});
        addFile(kSerial, 2, QStringLiteral("\\A\\B\\"), {QStringLiteral("b2.txt"), 2.0});
        // Another disk whose rows must never show in this one's window.
        addDisk(13, 999, QStringLiteral("Other"));
        // Has the same folder number 1 and parent 0 as A on disk 12, so a statement that left out
        // the serial would pick up this row as well.
        addFolder(999, 1, 0, QStringLiteral("\\Elsewhere\\"), false);
    }

    // Reads column 0 in the model's row order, so a comparison covers the sorting as well as the
    // names.
    static QStringList listTexts(frmTree* w)
    {
        QStringList out;
        for (int r = 0; r < w->listModel->rowCount(); ++r)
            out << w->listModel->text(r, 0);
        return out;
    }
};

} // namespace

TEST_F(Tree, CaptionFindsTheWindowAndEachWindowKeepsItsOwnDisk)
{
    frmTree* w = open(12, kSerial, QStringLiteral("Backup"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("DISK #12 - [Backup]"));
    // The text differs from the caption in case, so the search has to ignore case.
    EXPECT_EQ(QLTModule::FindWindowByTitle(QStringLiteral("disk #12 - [BACKUP]")), w)
        << "the main window finds it again by its caption";
    EXPECT_EQ(w->pViewDiskType, QStringLiteral("HARDDISK"));
    EXPECT_EQ(w->pViewDescription, QStringLiteral("about it"));
    EXPECT_EQ(w->pViewSerialNo, QStringLiteral("4711"));

    frmTree* other = open(13, 999, QStringLiteral("Other"));
    EXPECT_EQ(childTexts(other->nodes().first()), QStringList{QStringLiteral("Elsewhere")});
    // The shared values now name disk 13; the first window still lists disk 12.
    w->TreeView1->setCurrentItem(w->nodeByKey(QStringLiteral("ROOT1")));
    // Going to A and back makes the window list the root afresh. Setting the item that is already
    // current emits no change in Qt, and the rows left from before would prove nothing.
    w->TreeView1->setCurrentItem(w->nodes().first());
    EXPECT_EQ(listTexts(w), QStringList{QStringLiteral("readme.txt")});
    EXPECT_EQ(w->nodes().first()->text(0), QStringLiteral("\\Backup"));
}

// Opening shows the top folders and, below A, a single sub-folder, which is enough to give A its
// expand mark. Expanding A then adds D beside B and puts C below B, so the tree is known one step
// ahead of what is open.
TEST_F(Tree, FoldersAreReadLazilyAndASecondExpandRunsNoQuery)
{
    frmTree* w = open(12, kSerial, QStringLiteral("Backup"));
    QTreeWidgetItem* root = w->nodes().first();
    EXPECT_TRUE(root->isExpanded());
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(childTexts(root), (QStringList{QStringLiteral("A"), QStringLiteral("X")}));
    QTreeWidgetItem* a = w->nodeByKey(QStringLiteral("ROOT1"));
    EXPECT_EQ(childTexts(a), QStringList{QStringLiteral("B")}) << "only the first sub-folder before expanding";
    EXPECT_EQ(w->nodeByKey(QStringLiteral("ROOT2"))->childCount(), 0) << "its own sub-folders are not looked at";
    EXPECT_TRUE(w->nodeByKey(QStringLiteral("ROOT5"))->font(0).bold()) << "a folder with a note";
    EXPECT_FALSE(a->font(0).bold());
    EXPECT_EQ(frmTree::tagOf(a), QStringLiteral("1"));
    EXPECT_EQ(frmTree::fullPath(w->nodeByKey(QStringLiteral("ROOT2"))), QStringLiteral("\\Backup\\A\\B"));

    {
        // The inner scope ends this counter, so the second expand is measured by a counter of its
        // own.
        StatementCounter counter;
        a->setExpanded(true);
        // At least one query must have run, or the loop below would pass on an empty list.
        EXPECT_GT(counter.count, 0);
        for (const QString& sql : counter.sql)
            EXPECT_FALSE(sql.contains(QStringLiteral("SELECT *"), Qt::CaseInsensitive)) << sql.toStdString();
    }
    EXPECT_EQ(childTexts(a), (QStringList{QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_EQ(childTexts(w->nodeByKey(QStringLiteral("ROOT2"))), QStringList{QStringLiteral("C")})
        << "the first child gets its own expand mark";

    a->setExpanded(false);
    // Made after the collapse, so only the second expand and the selection below are counted.
    StatementCounter counter;
    a->setExpanded(true);
    EXPECT_EQ(counter.count, 0);
    w->TreeView1->setCurrentItem(w->nodes().first());
    EXPECT_EQ(counter.count, 0) << "the folder already listed is not read again";
}

TEST_F(Tree, ExpandTreeOpensAPathAndSelectsTheItem)
{
    const struct {
        const char* path;
        const char* item;
        const char* node;    // key of the selected node
        // A nullptr stands for an empty list, as in C, which has no files.
        const char* listed;  // first row of the list
        int selectedRow;
    } cases[] = {
        {"\\A\\B\\", "b2.txt", "ROOT2", "b1.txt", 1},
        {"\\A\\B\\C\\", "", "ROOT3", nullptr, -1},
        {"\\A\\Q\\", "readme.txt", "ROOT", "readme.txt", 0}, // A opened, the selection as it was
        {"\\", "readme.txt", "ROOT", "readme.txt", 0},
        {"\\a\\b\\", "", "ROOT", "readme.txt", -1},         // names compare with case
        {"\\A\\B\\", "B2.TXT", "ROOT2", "b1.txt", -1},
    };
    for (const auto& k : cases) {
        // Both globals have to be set before open(), because the path is followed while the window
        // loads.
        Globals::PendingTreePath = QString::fromUtf8(k.path);
        Globals::PendingTreeItem = QString::fromUtf8(k.item);
        frmTree* w = open(12, kSerial, QStringLiteral("Backup"));
        EXPECT_EQ(frmTree::keyOf(w->TreeView1->currentItem()), QString::fromUtf8(k.node)) << k.path;
        const QStringList rows = listTexts(w);
        // For an empty list value(0) gives an empty string, which equals the text used for a
        // nullptr, so C needs no check of its own.
        EXPECT_EQ(rows.value(0), QString::fromUtf8(k.listed ? k.listed : "")) << k.path;
        EXPECT_EQ(w->List1->selectedRow(), k.selectedRow) << k.path << " " << k.item;
        // Applies to the four paths that begin with \A\, among them the one whose Q is missing;
        // the case-sensitive prefix leaves out \a\b\.
        if (QString::fromUtf8(k.path).startsWith(QStringLiteral("\\A\\"))) {
            EXPECT_TRUE(w->nodeByKey(QStringLiteral("ROOT1"))->isExpanded()) << k.path;
        }
        w->close();
        // Carries out pending deleteLater() calls at once. With no event loop running, a closed
        // window waiting for one would still be there when the next case opens the same disk.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Globals::PendingTreePath.clear();
    frmTree* w = open(12, kSerial, QStringLiteral("Backup"));
    EXPECT_EQ(w->TreeView1->currentItem(), w->nodes().first()) << "no pending path: the root";

    // A folder inside one of the same name: each name is found one level below the last.
    addDisk(14, 77, QStringLiteral("Music"));
    addFolder(77, 1, 0, QStringLiteral("\\Music\\"), true);
    addFolder(77, 2, 1, QStringLiteral("\\Music\\Music\\"), true);
    addFolder(77, 3, 2, QStringLiteral("\\Music\\Music\\Music\\"), false);
    addFile(77, 2, QStringLiteral("\\Music\\Music\\"), {QStringLiteral("inner.mp3"), 1.0});
    // The first element names std::pair, which turns the literals into const char* and settles the
    // type for the second one in plain braces.
    for (const auto& [path, key] : {std::pair{"\\Music\\Music\\", "ROOT2"}, {"\\Music\\Music\\Music\\", "ROOT3"}}) {
        Globals::PendingTreePath = QString::fromLatin1(path);
        Globals::PendingTreeItem = QStringLiteral("inner.mp3");
        frmTree* music = open(14, 77, QStringLiteral("Music"));
        EXPECT_EQ(frmTree::keyOf(music->TreeView1->currentItem()), QString::fromLatin1(key)) << path;
        // The string_view compares characters; == between two const char* would compare addresses.
        EXPECT_EQ(music->List1->selectedRow(), std::string_view(key) == "ROOT2" ? 0 : -1) << path;
        music->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Tree, ExpandAllOpensEveryFolderAndCollapseAllClosesThem)
{
    frmTree* w = open(12, kSerial, QStringLiteral("Backup"));
    w->mnuExpandAll_Click();
    // The root and the five folders of disk 12, each once.
    EXPECT_EQ(w->nodes().size(), 6);
    // Only these three have sub-folders; C, D and X are leaves with nothing to open.
    for (const char* key : {"ROOT", "ROOT1", "ROOT2"})
        EXPECT_TRUE(w->nodeByKey(QString::fromLatin1(key))->isExpanded()) << key;
    EXPECT_TRUE(w->isEnabled());

    w->mnuCollapseAll_Click();
    for (QTreeWidgetItem* node : w->nodes())
        EXPECT_FALSE(node->isExpanded()) << node->text(0).toStdString();

    // The root now shows A and X, and A shows B and D, so neither may be queried again. B shows
    // only C, and a single child may be just the one that gives the expand mark, so a query for
    // ParentID = 2 is allowed. The trailing space in the searched texts keeps ParentID = 1 from
    // matching 10 or 12.
    StatementCounter counter;
    w->mnuExpandAll_Click();
    // Folders that already show two or more sub-folders cost no query.
    for (const QString& sql : counter.sql)
        for (const char* parent : {"ParentID = 0 ", "ParentID = 1 "})
            EXPECT_FALSE(sql.contains(QString::fromLatin1(parent))) << sql.toStdString();
    // Still six, so the second pass has not added a folder twice.
    EXPECT_EQ(w->nodes().size(), 6);
}

TEST_F(Tree, ADiskWithoutFoldersAndDamagedRowsStillOpen)
{
    addDisk(20, 20, QStringLiteral("Empty"));
    frmTree* empty = open(20, 20, QStringLiteral("Empty"));
    // The root node stands even though this disk has no folder row at all.
    EXPECT_EQ(empty->nodes().size(), 1);
    EXPECT_EQ(empty->StatusPanel[0]->text(), QStringLiteral("0 File(s)"));
    EXPECT_EQ(empty->StatusPanel[1]->text(), QStringLiteral("0.00 Bytes"));

    // Two media sharing one serial: the second top folder of the same number is passed over.
    addDisk(21, 21, QStringLiteral("Twice"));
    // One and Two would both need the key ROOT1, so the first row takes it; Three has the number 2
    // and stays.
    addFolder(21, 1, 0, QStringLiteral("\\One\\"), false);
    addFolder(21, 1, 0, QStringLiteral("\\Two\\"), false);
    addFolder(21, 2, 0, QStringLiteral("\\Three\\"), false);
    frmTree* twice = open(21, 21, QStringLiteral("Twice"));
    EXPECT_EQ(childTexts(twice->nodes().first()), (QStringList{QStringLiteral("One"), QStringLiteral("Three")}));

    // A disk deleted since the main window listed it: the load stops with the box,
    // and closing that half-built window leaves the saved layout alone.
    tarnell::SettingsStore& settings = tarnell::SettingsStore::forApp(QStringLiteral("Tarnell"));
    const QStringList keys{QStringLiteral("TreeCol1"), QStringLiteral("TreeColPos1"), QStringLiteral("TreeWidth"),
                           QStringLiteral("TreeHeight"), QStringLiteral("TreeProc"), QStringLiteral("TreeView")};
    // The same marker value in each layout key makes a save on closing visible as a changed value.
    for (const QString& key : keys)
        settings.setValue(QStringLiteral("General"), key, QStringLiteral("2"));
    // The box opens inside open(), so its answer has to be queued beforehand.
    ScriptedDialogs boxes;
    boxes.answer(tarnell::dialogs::Answer::OK);
    // No disk 30 was added. The window still appears under its caption, but without even a root
    // node.
    frmTree* gone = open(30, 30, QStringLiteral("Gone"));
    ASSERT_EQ(boxes.messages().size(), 1);
    EXPECT_TRUE(boxes.messages().first().endsWith(QStringLiteral("\nCode 3021")));
    EXPECT_TRUE(gone->isVisible());
    EXPECT_TRUE(gone->nodes().isEmpty());
    EXPECT_EQ(gone->windowTitle(), QStringLiteral("DISK #30 - [Gone]"));
    gone->close();
    for (const QString& key : keys)
        EXPECT_EQ(settings.value(QStringLiteral("General"), key), QStringLiteral("2")) << key.toStdString();
}

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    // The marker text tells a file that cannot be opened from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The columns a statement's WHERE clause offers an index ("col = value", not
// "+col = value"), in lower case and in order.
std::string equalityTerms(const QString& sql)
{
    const qsizetype where = sql.indexOf(QStringLiteral(" WHERE "), 0, Qt::CaseInsensitive);
    const qsizetype order = sql.indexOf(QStringLiteral(" ORDER BY "), where, Qt::CaseInsensitive);
    // Without an ORDER BY, order is -1, and a length of -1 makes mid() run to the end of the
    // statement.
    const QString clause = sql.mid(where, order < 0 ? -1 : order - where);
    QStringList out;
    // The lookbehind rejects a name right after a plus sign and also one starting inside a word,
    // so +ISFolder = 0 cannot slip in as SFolder. The right side must be ? or a whole number,
    // which leaves out comparisons of two columns. SerialNO = ? AND +ISFolder = 0 AND ParentID = 1
    // gives "parentid serialno".
    static const QRegularExpression term(QStringLiteral("(?<![+\\w])(\\w+)\\s*=\\s*(?:\\?|-?\\d+)"));
    for (auto it = term.globalMatch(clause); it.hasNext();)
        out << it.next().captured(1).toLower();
    // Sorted because a plan names columns in index order, not in the order of the WHERE clause;
    // both helpers must return the same text for the same columns.
    out.sort();
    return out.join(QLatin1Char(' ')).toStdString();
}

// The columns by which the engine searches an index for the statement; empty
// when it reads a table or an index from end to end.
std::string searchedTerms(const QString& sql, QString& plan)
{
    // SQLite answers with its plan instead of running the statement; column 3 holds the readable
    // text of each step.
    Statement s = db().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList out;
    // For "SEARCH TABLE PATHS USING INDEX PATHS_Parent (SerialNO=? AND ParentID=?)" the capture is
    // the text in the last brackets. A SCAN line or a search by the table's integer key does not
    // fit and adds no column.
    static const QRegularExpression search(QStringLiteral("^SEARCH TABLE \\w+ USING (?:COVERING )?INDEX \\w+ \\((.*)\\)$"));
    while (s.step()) {
        const QString detail = s.text(3);
        plan += detail + QLatin1Char('\n');
        const QRegularExpressionMatch m = search.match(detail);
        if (!m.hasMatch())
            continue;
        for (const QString& t : m.captured(1).split(QStringLiteral(" AND ")))
            out << t.section(QLatin1Char('='), 0, 0).toLower();
    }
    out.sort();
    return out.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// A folder's sub-folders and files are found by an index on every term of their
// statements, so neither a click nor an export reads the rest of the disk; in
// a catalogue that could only be read since before that index came, by serial
// and folder number.
TEST_F(Tree, EveryFolderStatementSearchesAnIndexOnAllItsTerms)
{
    // Opens the window, expands A, selects B, shows its properties and exports from the root, then
    // checks the distinct PATHS statements recorded on the way and returns them. The counter is
    // made before the window so that the statements of the load are included.
    const auto walk = [this](const char* export_) {
        StatementCounter counter;
        frmTree* w = open(12, kSerial, QStringLiteral("Backup"));
        w->nodeByKey(QStringLiteral("ROOT1"))->setExpanded(true);
        w->TreeView1->setCurrentItem(w->nodeByKey(QStringLiteral("ROOT2")));
        w->mnuFolderProperties_Click();
        w->TreeView1->setCurrentItem(w->nodes().first());
        ScriptedDialogs boxes;
        // Three answers but two messages, since the file choice is not counted as one. Yes goes to
        // the first message and OK to the closing report.
        boxes.answerFile(dir.filePath(QString::fromLatin1(export_))).answer(Answer::Yes).answer(Answer::OK);
        w->mnuSaveDirAs_Click();
        EXPECT_EQ(boxes.messages().size(), 2);
        EXPECT_TRUE(boxes.messages().last().startsWith(QStringLiteral("Directory successfully exported")));
        w->close();

        QStringList checked;
        for (const QString& sql : std::as_const(counter.prepared)) {
            if (!sql.contains(QStringLiteral(" FROM PATHS "), Qt::CaseInsensitive) || checked.contains(sql))
                continue;
            const std::string terms = equalityTerms(sql);
            // A lookup by rowid goes straight to the table's row and names no index, so the
            // comparison below does not suit it.
            if (terms.find("rowid") != std::string::npos)
                continue;
            checked << sql;
            QString plan;
            // The texts are equal only if the index is searched on all the terms. Terms "parentid
            // serialno" against a plan that searches by "serialno" alone fail, because such a
            // search reads all the rows of the disk.
            EXPECT_EQ(searchedTerms(sql, plan), terms) << sql.toStdString() << "\n" << plan.toStdString();
        }
        return checked;
    };
    // A fixed time lets the two exports be compared byte for byte at the end.
    frmTree::ExportClock = [] { return at(2005, 3, 4, 14, 5); };
    const QStringList statements = walk("all.txt");
    EXPECT_EQ(statements.size(), 9) << "sub-folders, the first of them, files, folder details, the export's count "
                                       "of rows, its folder, its sub-folders, its files' totals and its files:\n"
                                    << statements.join(QLatin1Char('\n')).toStdString();

    // The indexes as older catalogues have them, made in their order, on a
    // catalogue opened read-only.
    db().exec(QStringLiteral("DROP INDEX PATHS_FolderKind; DROP INDEX PATHS_Parent; "
                             "CREATE INDEX PATHS_Folder ON PATHS (SerialNO, RootID); "
                             "CREATE INDEX PATHS_Parent ON PATHS (SerialNO, ISFolder, ParentID)"));
    auto readOnly = std::make_unique<tarnell::db::Connection>();
    readOnly->open(Globals::CurrentCatalogPath, tarnell::db::Access::ReadOnly);
    // Hands the read-only connection to the program while readOnly keeps the writable one alive;
    // the second swap puts it back, so whatever follows finds the connection it began with.
    std::swap(Globals::CatalogConnection, readOnly);
    const QStringList older = walk("older.txt");
    std::swap(Globals::CatalogConnection, readOnly);
    EXPECT_EQ(older.size(), 9);
    // Another index may deliver rows in another order, so equal files show that the export does
    // not depend on which index is used.
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("older.txt"))), contents(dir.filePath(QStringLiteral("all.txt"))));
}
