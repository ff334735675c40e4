// The file list: texts, sorting through the catalogue, icons, audio-CD tracks,
// and the window's saved layout and keys.

#include "tests/app/browser/browsertest.h"

#include "app/browser/fileicons.h"
#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/controls/splitterpane.h"
#include "app/toolkit/shellnotify.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTreeView>
#include <QTreeWidget>

using namespace browsertest;
using tarnell::browser::FileIcons;

namespace {

constexpr qint32 kSerial = 100;

tarnell::SettingsStore& settings() { return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")); }
QString setting(const char* key) { return settings().value(QStringLiteral("General"), QString::fromLatin1(key)); }
void setSetting(const char* key, const QString& value)
{
    settings().setValue(QStringLiteral("General"), QString::fromLatin1(key), value);
}

class Files : public BrowserTest {
protected:
    void SetUp() override
    {
        // Has to come first, since it opens the catalogue that the rows below go into.
        BrowserTest::SetUp();
        addDisk(7, kSerial, QStringLiteral("Files"));
        addFolder(kSerial, 0, -1, QStringLiteral("\\"), true);
        addFolder(kSerial, 1, 0, QStringLiteral("\\Docs\\"), false);
        addFolder(kSerial, 2, 0, QStringLiteral("\\Empty\\"), false);
        const QString docs = QStringLiteral("\\Docs\\");
        // The four files cover the edge cases: names in mixed case, one with two dots, one with no
        // extension, a size of 0 and one of exactly 1024, a Null modified date, a date without a
        // time, and a note that is empty rather than Null.
        addFile(kSerial, 1, docs, {QStringLiteral("photo.JPG"), 1536.0, at(2005, 3, 2, 9, 0), QStringLiteral("3"),
                                   QStringLiteral("nice"), at(2005, 3, 1, 14, 5)});
        addFile(kSerial, 1, docs, {QStringLiteral("README"), 0.0, QVariant(), QStringLiteral("1.0"), QVariant(),
                                   at(2003, 1, 1, 8, 0)});
        addFile(kSerial, 1, docs, {QStringLiteral("setup.exe"), 2345678.0, at(2004, 11, 20, 9, 30),
                                   QStringLiteral("1.2.0.0"), QStringLiteral(""), at(2004, 11, 19)});
        addFile(kSerial, 1, docs, {QStringLiteral("a.tar.gz"), 1024.0, at(2006, 1, 1, 12, 0), QStringLiteral("2"),
                                   QVariant(), at(2006, 1, 1, 11, 0)});
    }

    frmTree* openDocs()
    {
        frmTree* w = open(7, kSerial, QStringLiteral("Files"));
        // A node's key is "ROOT" followed by the folder's number, so this is "\Docs\"; the root
        // folder itself is plain "ROOT".
        w->TreeView1->setCurrentItem(w->nodeByKey(QStringLiteral("ROOT1")));
        return w;
    }

    // Reads the model rather than the view, so the texts come in the sorted order without anything
    // being painted.
    static QStringList column(frmTree* w, int c)
    {
        QStringList out;
        for (int r = 0; r < w->listModel->rowCount(); ++r)
            out << w->listModel->text(r, c);
        return out;
    }
};

} // namespace

TEST_F(Files, RowsShowTheirTextsBoldNotesAndTheStatusBar)
{
    frmTree* w = openDocs();
    // A new window sorts by name without regard to case; by character codes "README" would come
    // first.
    EXPECT_EQ(column(w, 0), (QStringList{"a.tar.gz", "photo.JPG", "README", "setup.exe"}));
    EXPECT_EQ(column(w, 1), (QStringList{"gz", "JPG", "README", "exe"}));
    // Exactly 1024 still counts as bytes, 1536 / 1024 gives 1.50 KB, and 2345678 / 1048576 is
    // 2.237, shown as 2.24 MB.
    EXPECT_EQ(column(w, 2), (QStringList{"1,024.00 Bytes", "1.50 KB", "0 bytes", "2.24 MB"}));
    // The last date was stored at midnight and is shown without a time.
    EXPECT_EQ(column(w, 3), (QStringList{"1/1/2006 11:00:00 AM", "3/1/2005 2:05:00 PM", "1/1/2003 8:00:00 AM",
                                         "11/19/2004"}));
    // README has no modified date, and Null gives an empty text.
    EXPECT_EQ(column(w, 4), (QStringList{"1/1/2006 12:00:00 PM", "3/2/2005 9:00:00 AM", "", "11/20/2004 9:30:00 AM"}));
    EXPECT_EQ(column(w, 5), (QStringList{"2", "3", "1.0", "1.2.0.0"}));
    const auto bold = [&](int row) {
        return w->listModel->data(w->listModel->index(row, 0), Qt::FontRole).value<QFont>().bold();
    };
    EXPECT_TRUE(bold(1)) << "a note";
    EXPECT_FALSE(bold(3)) << "an empty note is none";
    EXPECT_EQ(w->StatusPanel[0]->text(), QStringLiteral("4 File(s)"));
    // The sum over the folder: 1024 + 1536 + 0 + 2345678 = 2348238 bytes, which is 2.239 MB before
    // rounding.
    EXPECT_EQ(w->StatusPanel[1]->text(), QStringLiteral("2.24 MB"));
    EXPECT_EQ(w->StatusPanel[2]->text(), QStringLiteral("\\Files\\Docs"));

    // Rows count from 0 here, so 1 is photo.JPG, while List1_ColumnClick counts columns from 1.
    w->List1_ItemClick(1);
    EXPECT_EQ(w->StatusPanel[0]->text(), QStringLiteral("1.50 KB"));
    EXPECT_EQ(w->StatusPanel[1]->text(), QStringLiteral("photo.JPG"));

    w->TreeView1->setCurrentItem(w->nodeByKey(QStringLiteral("ROOT2")));
    EXPECT_EQ(w->listModel->rowCount(), 0);
    EXPECT_EQ(w->StatusPanel[0]->text(), QStringLiteral("0 File(s)"));
    // An empty folder's sum reads "0.00 Bytes", unlike the "0 bytes" of a single file of size 0.
    EXPECT_EQ(w->StatusPanel[1]->text(), QStringLiteral("0.00 Bytes"));
}

TEST_F(Files, EveryColumnSortsBothWaysByItsStoredValuesAndIsRemembered)
{
    frmTree* w = openDocs();
    // Ascending orders, with column 1 at index 0. No two files share a value in a column, so the
    // descending order is the exact reverse.
    const QStringList byColumn[] = {
        {"a.tar.gz", "photo.JPG", "README", "setup.exe"}, // File
        {"setup.exe", "a.tar.gz", "photo.JPG", "README"}, // Ext: exe, gz, JPG, README
        {"README", "a.tar.gz", "photo.JPG", "setup.exe"}, // Size: 0 < 1024 < 1536 < 2345678
        {"README", "setup.exe", "photo.JPG", "a.tar.gz"}, // Created
        {"README", "setup.exe", "photo.JPG", "a.tar.gz"}, // Modified: Null first
        {"README", "setup.exe", "a.tar.gz", "photo.JPG"}, // Version as text
    };
    for (int c = 1; c <= 6; ++c) {
        for (const bool descending : {false, true}) {
            // A click on another column sorts ascending, and a second click on the same one turns
            // the order round. The window already sorts by "File", so without this detour the
            // first click would give descending; later columns follow a different one anyway.
            if (c == 1 && !descending)
                w->List1_ColumnClick(2); // coming from another column, "File" sorts ascending
            w->List1_ColumnClick(c);
            QStringList expected = byColumn[c - 1];
            if (descending)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(column(w, 0), expected) << "column " << c << (descending ? " descending" : " ascending");
            // Read while the window is open, since the sort is stored with the click and not on
            // closing. The stored key counts from 0: column 3 is saved as "2".
            EXPECT_EQ(setting("TreeKey"), QString::number(c - 1));
            EXPECT_EQ(setting("TreeT"), descending ? QStringLiteral("1") : QStringLiteral("0"));
            EXPECT_EQ(w->SortColumn(), c);
            // Just the sorted column's header carries an arrow; header sections count from 0.
            for (int h = 0; h < 6; ++h)
                EXPECT_EQ(w->listModel->headerData(h, Qt::Horizontal, Qt::DecorationRole).isValid(), h == c - 1);
        }
    }
    // "Ext" after a descending "Size" sorts ascending.
    w->List1_ColumnClick(3);
    w->List1_ColumnClick(3);
    w->List1_ColumnClick(2);
    EXPECT_EQ(column(w, 0), byColumn[1]);

    // A header click reads again; the folder already listed does not.
    {
        StatementCounter counter;
        w->TreeView1->setCurrentItem(w->nodeByKey(QStringLiteral("ROOT1")));
        EXPECT_EQ(counter.count, 0);
        w->List1_ColumnClick(2);
        // One statement has to do for a sort; a query per file or a separate one for the sum would
        // raise the count.
        EXPECT_EQ(counter.count, 1);
    }

    // The next window starts with the stored sort; nonsense stored values sort by name.
    w->List1_ColumnClick(3);
    // The second click makes "Size" descending, so the next window has to list the largest file,
    // setup.exe, first.
    w->List1_ColumnClick(3);
    frmTree* next = openDocs();
    EXPECT_EQ(next->SortColumn(), 3);
    EXPECT_EQ(column(next, 0).first(), QStringLiteral("setup.exe"));
    // 9 lies beyond the six columns and "x" is no number, so the window falls back to column 1,
    // ascending.
    setSetting("TreeKey", QStringLiteral("9"));
    setSetting("TreeT", QStringLiteral("x"));
    frmTree* odd = openDocs();
    EXPECT_EQ(odd->SortColumn(), 1);
    EXPECT_EQ(column(odd, 0).first(), QStringLiteral("a.tar.gz"));
}

TEST_F(Files, NamesAndFoldersSortInTheLocalesOrder)
{
    // Accented names with their letters, case ignored: in the list and in the tree.
    addFolder(kSerial, 3, 0, QStringLiteral("\\Ärger\\"), false);
    addFolder(kSerial, 4, 0, QStringLiteral("\\zoo\\"), false);
    const QString empty = QStringLiteral("\\Empty\\");
    for (const char* name : {"Zebra.txt", "Émile.txt", "eagle.txt", "Apple.txt"})
        addFile(kSerial, 2, empty, {QString::fromUtf8(name)});
    frmTree* w = open(7, kSerial, QStringLiteral("Files"));
    QTreeWidgetItem* root = w->nodeByKey(QStringLiteral("ROOT"));
    ASSERT_NE(root, nullptr);
    QStringList folders;
    for (int i = 0; i < root->childCount(); ++i)
        folders << root->child(i)->text(0);
    // By plain character codes "Ärger" would come last, after "zoo".
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Ärger"), QStringLiteral("Docs"), QStringLiteral("Empty"),
                                    QStringLiteral("zoo")}));
    w->TreeView1->setCurrentItem(w->nodeByKey(QStringLiteral("ROOT2")));
    // By character codes the order would be Apple, Zebra, eagle, Émile: capitals first and the
    // accented letter at the end.
    EXPECT_EQ(column(w, 0), (QStringList{QStringLiteral("Apple.txt"), QStringLiteral("eagle.txt"),
                                         QStringLiteral("Émile.txt"), QStringLiteral("Zebra.txt")}));
}

TEST_F(Files, IconsComeFromTheIconsFolderByExtension)
{
    frmTree* w = openDocs();
    const FileIcons& shipped = w->icons;
    // Icon numbers start at 1 in the order of IconExtensions, so the key at index 0 has number 1.
    // A missing key gives -1 + 1 = 0, which the next line catches. The number equal to count() is
    // the unknown icon.
    const int jpg = int(shipped.IconExtensions().indexOf(QStringLiteral("jpg"))) + 1;
    ASSERT_GT(jpg, 0) << "the program's icons hold one for pictures";
    EXPECT_EQ(shipped.GetIconIndex(QStringLiteral("photo.JPG")), jpg);
    EXPECT_EQ(w->listModel->iconIndex(1), jpg);
    EXPECT_EQ(shipped.GetIconIndex(QStringLiteral("README")), shipped.count()) << "no readme icon: unknown";
    // A name that ends in a dot has an empty extension and gets the unknown icon.
    EXPECT_EQ(shipped.GetIconIndex(QStringLiteral("ends.")), shipped.count());
    EXPECT_EQ(shipped.large(jpg).size(), QSize(32, 32));
    EXPECT_EQ(shipped.small(jpg).size(), QSize(16, 16));

    // A folder of the user's own: a bad picture, a picture without its twin
    // and a second file for a key taken are passed over; the unknown icon is
    // made up when it is missing.
    QTemporaryDir icons;
    // An icon needs a picture of the same name in both folders, one for each size.
    QDir().mkpath(icons.filePath(QStringLiteral("16")));
    QDir().mkpath(icons.filePath(QStringLiteral("32")));
    // The format is passed explicitly because "noext" has no suffix to tell it by. ASSERT_TRUE
    // leaves just the lambda, which therefore has to return nothing.
    const auto picture = [&](int size, const QString& name, const char* format) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(icons.filePath(QString::number(size) + QLatin1Char('/') + name), format));
    };
    for (int size : {16, 32}) {
        // This and the next file both give the key "jpg", since the key is the name without its
        // suffix, in lower case.
        picture(size, QStringLiteral("JPG.png"), "png");
        picture(size, QStringLiteral("jpg.ico"), "ico");
        picture(size, QStringLiteral("readme.ico"), "ico");
        picture(size, QStringLiteral("noext"), "png");
        QFile bad(icons.filePath(QString::number(size) + QStringLiteral("/bad.ico")));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
    }
    picture(16, QStringLiteral("lonely.ico"), "ico");
    FileIcons own;
    own.LoadIcons(icons.path());
    // Names come in order without regard to case: "jpg.ico" before "JPG.png", and the first key wins.
    EXPECT_EQ(own.IconExtensions(), (QStringList{"jpg", "noext", "readme"}));
    // Three keys and the unknown icon, which therefore has number 4.
    EXPECT_EQ(own.count(), 4);
    EXPECT_EQ(own.GetIconIndex(QStringLiteral("photo.jpg")), 1);
    // A name without an extension is looked up as a whole, so README finds the icon "readme".
    EXPECT_EQ(own.GetIconIndex(QStringLiteral("README")), 3);
    EXPECT_EQ(own.GetIconIndex(QStringLiteral("x.bad")), 4);
    EXPECT_EQ(own.GetIconIndex(QStringLiteral("x.lonely")), 4);
    // The folder holds no picture for unknown files, yet number 4 still has to give one.
    EXPECT_FALSE(own.large(4).isNull());
}

TEST_F(Files, AudioCdTracksShowTheirDescriptionsAndHandOverTheirOwnNames)
{
    // Tracks are listed by their TRACKINFO text, while the row's own name, such as "TRACK01.cda",
    // is what gets handed over. The apostrophes in the second description would end a text early
    // in a statement pieced together from strings.
    addDisk(3, 300, QStringLiteral("Audio"), QStringLiteral("audiodisc"), true);
    addFolder(300, 0, -1, QStringLiteral("\\"), true);
    addTrack(300, 1, QStringLiteral("01 Intro - 1:00"));
    addTrack(300, 2, QStringLiteral("02 Rock'n'Roll - 3:00"));
    addTrack(300, 3, QStringLiteral("03 Outro - 2:00"), -1.0);
    frmTree* w = open(3, 300, QStringLiteral("Audio"));
    EXPECT_TRUE(w->IsAudioCD());
    EXPECT_EQ(column(w, 0), (QStringList{"01 Intro - 1:00", "02 Rock'n'Roll - 3:00", "03 Outro - 2:00"}));
    // 1000 + 1000 - 1 = 1999 bytes, and 1999 / 1024 gives 1.95.
    EXPECT_EQ(w->StatusPanel[1]->text(), QStringLiteral("1.95 KB")) << "an unknown size of -1 lowers the sum";
    EXPECT_EQ(column(w, 2).last(), QStringLiteral("0 bytes"));

    w->List1_ColumnClick(3); // by size: the third track first
    // Track 3 with its size of -1 moves to row 0. Tracks 1 and 2 are both 1000 and have to keep
    // their order, which puts track 2 in row 2.
    const struct {
        int row;
        const char* name;
    } cases[] = {{0, "TRACK03.cda"}, {2, "TRACK02.cda"}};
    for (const auto& k : cases) {
        w->List1->selectRow(k.row);
        // Puts the folder's path and the selected row's stored name into the globals. After the
        // sort this shows that the row leads to the right file.
        w->SetCurFullPath(true);
        EXPECT_EQ(Globals::TreeItemPath, QStringLiteral("\\"));
        EXPECT_EQ(Globals::TreeItemName, QString::fromLatin1(k.name));
    }
    // Without the file part the name has to be emptied, or the one from the last round would stay
    // behind.
    w->SetCurFullPath(false);
    EXPECT_TRUE(Globals::TreeItemName.isEmpty());
}

TEST_F(Files, TheLayoutIsSavedAndRestored)
{
    frmTree* w = openDocs();
    EXPECT_TRUE(RestrictSize::IsInstalled(w));
    EXPECT_EQ(w->GetCheckedMenuIndex(), 3);
    QHeaderView* header = w->List1->header();
    // With no stored widths the first column serves as the measure for the others.
    const int even = header->sectionSize(0);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(header->sectionSize(i), even) << "no saved layout: the columns share the width";
    // An inch has 1440 twips, so at 96 dpi a pixel is 15 of them.
    const QString width = QString::number(w->width() * 15); // twips at the offscreen screen's 96 dpi
    // The layout is written on closing, so the settings can be read only after this.
    w->close();
    EXPECT_EQ(setting("TreeWidth"), width);
    EXPECT_EQ(setting("TreeWs"), QStringLiteral("0"));
    EXPECT_EQ(setting("TreeView"), QStringLiteral("3"));
    EXPECT_EQ(setting("TreeProc"), QStringLiteral("30"));
    // Stored positions count from 1, so an unmoved sixth column has position 6.
    EXPECT_EQ(setting("TreeColPos6"), QStringLiteral("6"));

    // Stored while the window is closed, so that the next one reads these values on opening and no
    // closing window overwrites them.
    setSetting("TreeView", QStringLiteral("1"));
    setSetting("TreeCol2", QStringLiteral("0"));
    setSetting("TreeCol3", QStringLiteral("1500"));
    setSetting("TreeColPos1", QStringLiteral("6"));
    setSetting("TreeColPos6", QStringLiteral("1"));
    setSetting("TreeProc", QStringLiteral("40"));
    setSetting("TreeWidth", QStringLiteral("11250"));
    w = openDocs();
    EXPECT_EQ(w->GetCheckedMenuIndex(), 1);
    EXPECT_EQ(w->List1->View(), 1);
    header = w->List1->header();
    EXPECT_EQ(header->sectionSize(1), 1) << "a width of 0 comes back as the least there is";
    // 1500 twips / 15 = 100 pixels.
    EXPECT_EQ(header->sectionSize(2), 100);
    // Stored positions 6 and 1 swap the first and last columns; visualIndex counts from 0, hence 5
    // and 0.
    EXPECT_EQ(header->visualIndex(0), 5);
    EXPECT_EQ(header->visualIndex(5), 0);
    EXPECT_EQ(w->SplitterPane1->DefLeftProc(), 40);
    // 11250 twips / 15 = 750 pixels.
    EXPECT_EQ(w->width(), 750);

    // A view other than 0 to 3 changes nothing; maximized, the size stays stored as it was.
    w->close();
    // 7 names no view, so the window keeps its default, view 3.
    setSetting("TreeView", QStringLiteral("7"));
    w = openDocs();
    EXPECT_EQ(w->GetCheckedMenuIndex(), 3);
    w->setWindowState(Qt::WindowMaximized);
    w->close();
    EXPECT_EQ(setting("TreeWs"), QStringLiteral("2"));
    // Still the width from before: storing the maximized size would lose the one to go back to.
    EXPECT_EQ(setting("TreeWidth"), QStringLiteral("11250"));

    MainState::DebugMode = true;
    w = openDocs();
    EXPECT_FALSE(RestrictSize::IsInstalled(w)) << "in debug mode the window may be made small";
    // Neither SetUp nor TearDown of this fixture resets the flag, so the test has to.
    MainState::DebugMode = false;
}

TEST_F(Files, ASizeRememberedOnALargerScreenIsMadeToFit)
{
    // 0 is the normal window state; a maximized window would not show whether the stored size was
    // cut down.
    setSetting("TreeWs", QStringLiteral("0"));
    // 40000 twips are about 2667 pixels and the height below is 2000, both meant to exceed the
    // test's screen.
    setSetting("TreeWidth", QStringLiteral("40000"));
    setSetting("TreeHeight", QStringLiteral("30000"));
    frmTree* w = openDocs();
    const QRect available = w->screen()->availableGeometry();
    // The frame counts too: title bar and borders have to lie within the available area.
    EXPECT_TRUE(available.contains(w->frameGeometry())) << qPrintable(QDebug::toString(w->frameGeometry()));
    EXPECT_GE(w->frameGeometry().width(), RestrictSize::kMinWidth) << "never below the window's least size";
    // The list was laid out for the size shown: its columns share its width.
    QHeaderView* header = w->List1->header();
    // length() is the width of the columns together; laid out for the stored width, they would
    // reach beyond the list.
    EXPECT_LE(header->length(), w->List1->width());
    w->close();
}

TEST_F(Files, F1OpensTheHelpAndEscClosesTheWindow)
{
    frmTree* w = openDocs();
    int helped = 0;
    Globals::ShowHelp = [&] { ++helped; };
    // Turns null when the closed window is deleted, which the end of the test checks.
    const QPointer<frmTree> alive(w);
    // The keys go to the tree, as if it had the focus, and still have to take effect on the
    // window. F1 comes first because Esc closes it.
    for (int key : {int(Qt::Key_F1), int(Qt::Key_Escape)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w->TreeView1, &press);
    }
    // Exactly one call: F1 must not be handled by both the tree and the window, and Esc must not
    // open the help.
    EXPECT_EQ(helped, 1);
    EXPECT_FALSE(w->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
